#pragma once

#include "core/MemTable.h"
#include "core/SearchWhere.h"
#include "coreui/CategoryTree.h"
#include "coreui/PagedQuery.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;

namespace core
{
class HttpClient;
}

namespace coreui
{

class ActivityIndicator;
class ConfiguredGrid;
class PagingBar;
class SearchRow;

// What one paged directory lists.
struct DirectorySettings {
    QString caption;       // the window's caption ("客户目录")
    QString gridName;      // the column configuration ("客户目录主项")
    QString listView;      // the view with the alias the where texts use ("v_aa_companylist a")
    QString keyColumn;     // the rows' key ("companyid")
    QString sort;          // "companyid asc"
    QString categoryTable; // the category tree's table ("aa_companytype")
    QString categoryKey;   // its key ("companytypeid")
    QString statusColumn = QStringLiteral("a.useflag");
    QString levelColumn = QStringLiteral("a.levelcode");
    QList<core::SearchMode> searchModes;
    QString exportRight; // the module's export right ("0100610")
    // Worker, after a page read and before the rows are shown: completes the
    // rows read (the product thumbnails). Never touches a widget.
    std::function<void(core::HttpClient &client, core::MemTable &rows)> completeRows;
    QString moduleCaption; // the module in the missing-right messages ("客户目录")
    // The left page and its status buttons ("类别": 正常/停用; staff: "部门": 在职/离职).
    QString treeCaption = QStringLiteral("类别");
    QString inUseCaption = QStringLiteral("正常");
    QString stoppedCaption = QStringLiteral("停用");
    // A flat tree of the departments in use instead of the category tree; a
    // department node filters by departmentColumn.
    bool departmentTree = false;
    QString departmentColumn = QStringLiteral("a.departmentid");
};

// The child window of a paged list that the customer, product and staff
// directories are built on: the category tree with its status filters on the
// left (page "类别"), the search row, the command buttons, the configured grid
// with check-box rows, and the status bar with the counts and the paging
// buttons. It owns the reading: grid set-up first, then the page read in a
// worker with the where text of core::SearchWhere and the paging of
// core::PagingState; a read that fails shows "加载失败" in the status bar
// (no modal box) instead of passing for an empty list.
class PagedDirectory : public QWidget
{
    Q_OBJECT
  public:
    ~PagedDirectory() override;

    ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable &table() { return m_table; }
    QTreeWidget *categoryTree() const { return m_tree; }
    QComboBox *searchModeBox() const;
    QLineEdit *searchBox() const;
    QPushButton *searchButton() const;
    QToolButton *pageButton(core::PageAction action) const;
    QRadioButton *statusButton(core::StatusFilter status) const;
    QLabel *rowCountLabel() const;
    QLabel *pageCountLabel() const;
    QLabel *currentPageLabel() const;
    QLabel *loadFailedLabel() const;
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *modifyButton() const { return m_modifyButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QMenu *gridMenu() const { return m_gridMenu; }
    const core::PagingState &paging() const { return m_query.paging(); }
    const QString &baseWhere() const { return m_query.baseWhere(); }
    const QString &fullWhere() const { return m_fullWhere; }

    // The selected category node (a default record when none; id -1 for the root).
    NODEDATA selectedCategory() const;

    // The commands.
    void search();
    void page(core::PageAction action);
    void reloadPage();   // "刷新": the same page again
    void reloadTree();   // the tree menu's "刷新"
    void rebuildGrid();  // after the column settings: set-up, then a read
    void exportRows();

  Q_SIGNALS:
    void treeLoaded();
    void pageLoaded();
    // A batch over the checked rows has ended with these failure lines.
    void batchFinished(const QString &failures);

  protected:
    PagedDirectory(const DirectorySettings &settings, QWidget *parent);

    // The row of command buttons (an area adds its own before "退出").
    QHBoxLayout *commandRow() const { return m_commands; }
    // Inserts a grid-menu item before "导出数据".
    void addGridMenuAction(QAction *action);
    // Called after the columns were built (image-combo items, ...).
    virtual void columnsBuilt() {}
    // The batches of the checked rows (one request per row, from the last to
    // the first, in a worker under the wait window; the list changed row by
    // row on the UI thread, not read again; the refused rows listed in the
    // failed-records notice). The rights and the question are the caller's.
    // Deletion through AA_Delete1: a deleted row leaves the list; a refusal
    // is listed "序号n：…".
    void deleteCheckedRows(const QString &table);
    // One set text through AA_Update1 without read-back: an updated row takes
    // `value` in `column` (a null QVariant: null; a flag column: value != 0)
    // and `showText` in `showColumn` when given; a refusal is listed "序号：n：…".
    void patchCheckedRows(const QString &table, const QString &set, const QString &column, const QVariant &value,
                          const QString &showColumn, const QString &showText);
    virtual void addRecord() = 0;
    virtual void modifyRecord() = 0;
    virtual void deleteRecords() = 0;

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void filtersChanged();
    void loadPage();
    core::StatusFilter statusFilter() const;

    DirectorySettings m_settings;
    core::MemTable m_table;
    PagedQuery m_query{[this] { loadPage(); }};
    QString m_fullWhere;
    bool m_started = false;

    QTreeWidget *m_tree;
    ActivityIndicator *m_treeBusy;
    QRadioButton *m_allButton;
    QRadioButton *m_inUseButton;
    QRadioButton *m_stoppedButton;
    SearchRow *m_search;
    QHBoxLayout *m_commands;
    QPushButton *m_addButton;
    QPushButton *m_modifyButton;
    QPushButton *m_deleteButton;
    QPushButton *m_closeButton;
    ConfiguredGrid *m_grid;
    QMenu *m_gridMenu;
    QAction *m_exportAction;
    PagingBar *m_bar;
};

} // namespace coreui
