#pragma once

#include "core/MemTable.h"
#include "coreui/PagedQuery.h"
#include "printing/BillOperations.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace coreui
{
class ActivityIndicator;
class ConfiguredGrid;
class PagingBar;
class SearchRow;
} // namespace coreui

namespace printing
{

// The child window "收据查询": the receipts of the view v_ss_sale page by page,
// narrowed by a date or state node of the tree and by a search; the lines of
// the receipt under the cursor; the five bill operations on the checked rows;
// edit, copy, operation log, print, merged print, exports and the column
// settings of both grids. Every read runs in a worker; the list and lines
// tables change only on the UI thread.
class BillQueryWindow : public QWidget
{
    Q_OBJECT
  public:
    explicit BillQueryWindow(QWidget *parent = nullptr);
    ~BillQueryWindow() override;

    coreui::ConfiguredGrid *masterGrid() const { return m_masterGrid; }
    coreui::ConfiguredGrid *linesGrid() const { return m_linesGrid; }
    core::MemTable &bills() { return m_bills; }
    core::MemTable &lines() { return m_lines; }
    QTreeWidget *dateTree() const { return m_tree; }
    QComboBox *searchModeBox() const;
    QLineEdit *searchBox() const;
    coreui::PagingBar *pagingBar() const { return m_bar; }
    QMenu *listMenu() const { return m_listMenu; }
    QMenu *printMenu() const { return m_printMenu; }
    const core::PagingState &paging() const { return m_query.paging(); }
    const QString &baseWhere() const { return m_query.baseWhere(); }
    const QString &fullWhere() const { return m_fullWhere; }
    qint64 currentBill() const { return m_currentBill; }
    bool isListLoaded() const { return m_loaded; }
    int printStyle() const { return m_printStyle; }

    // The commands.
    void search();
    void page(core::PageAction action);
    void reloadList(); // "刷新"
    void selectNode(const QString &caption); // a click on a node of the tree
    void runOperation(BillOperationKind kind);
    void editBill();
    void copyBill();
    void showBillLog();
    void exportList();
    void exportPrintImages();
    // "打印": the right, then the menu of the local receipt templates under the button.
    void showPrintMenu();
    // The print with one template: one by one, or merged when printfixed is set.
    void printBills(int styleRecId);

  Q_SIGNALS:
    void listLoaded(); // after each list read (also a failed one)
    void linesLoaded();
    void billRefreshed(); // after the re-read following an edit
    void operationFinished(const QString &failures);

  protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    enum class GridSetup { Both, Master, Lines };
    void buildGrids(GridSetup kind);
    void columnsBuilt();
    void loadList();
    void loadLines();
    void currentRowChanged();
    // The list row of a bill; -1 when it is not in the list.
    int rowOfBill(qint64 saleId) const;
    // The focused row's value, or 0 / an empty text.
    qint64 focusedValue(const QString &column) const;
    // Copies a bill re-read from the server over its list row.
    void applyBillRow(qint64 saleId, const core::MemTable &read);
    void closeLines();

    core::MemTable m_bills;
    core::MemTable m_lines;
    coreui::PagedQuery m_query{[this] { loadList(); }};
    QString m_fullWhere;
    QString m_masterColumns;
    QString m_linesColumns;
    qint64 m_currentBill = 0;
    bool m_loaded = false;
    bool m_started = false;
    int m_printStyle = 0;

    QTreeWidget *m_tree;
    coreui::SearchRow *m_search;
    QPushButton *m_auditButton;
    QPushButton *m_printButton;
    QPushButton *m_deleteButton;
    QPushButton *m_closeButton;
    coreui::ConfiguredGrid *m_masterGrid;
    coreui::ConfiguredGrid *m_linesGrid;
    coreui::ActivityIndicator *m_linesBusy;
    coreui::PagingBar *m_bar;
    QMenu *m_listMenu;
    QMenu *m_linesMenu;
    QMenu *m_printMenu;
    QAction *m_imagesAction;
};

} // namespace printing
