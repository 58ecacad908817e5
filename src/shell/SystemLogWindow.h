#pragma once

#include "SystemLogRules.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace core {
class MemTable;
}
namespace coreui {
class ConfiguredGrid;
}

namespace shell {

// The grid of both log windows (system log and operation log) over `rows`:
// the log columns, a check box per row, whole rows selected, several at once.
coreui::ConfiguredGrid *MakeLogGrid(QWidget *parent, core::MemTable *rows);
// Puts the log columns on the grid again (after a load), "电脑端"/"手机端"
// shown for the loginflag column; without "单据编号" for the log of a product.
void ShowLogColumns(coreui::ConfiguredGrid *grid, bool billNumbers = true);

// "系统日志": the operations logged on the server, by date or keyword, paged,
// deletable by administrators and exportable.
class SystemLogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SystemLogWindow(QWidget *owner = nullptr);
    ~SystemLogWindow() override;

    int PageMode = 1;
    int CurrentPage = 1;
    LogPageAction LastPageAction = LogPageAction::First;
    int PageCount = 0;
    int RowCount = 0;
    QString LogCondition;

    QTreeWidget *dateTree() const { return m_tree; }
    QLineEdit *keywordEdit() const { return m_keyword; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *firstPageButton() const { return m_first; }
    QPushButton *priorPageButton() const { return m_prior; }
    QPushButton *nextPageButton() const { return m_next; }
    QPushButton *lastPageButton() const { return m_last; }
    QPushButton *allRowsButton() const { return m_all; }
    coreui::ConfiguredGrid *grid() const { return m_grid; }
    core::MemTable *rows() const { return m_rows; }
    QLabel *statusPanel(int index) const { return m_panels.value(index); }

    void LoadLogPage();
    void RefreshPage() { LoadLogPage(); }
    void ExportRows();

Q_SIGNALS:
    void pageLoaded();
    void deleteFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showSelectedRange();
    void Search();
    void Page(LogPageAction action);
    void ShowLogPageState(int pageCount, int rowCount);
    void deleteSelectedRows();

    QTreeWidget *m_tree;
    QLineEdit *m_keyword;
    QPushButton *m_search;
    QPushButton *m_delete;
    QPushButton *m_close;
    QPushButton *m_first;
    QPushButton *m_prior;
    QPushButton *m_next;
    QPushButton *m_last;
    QPushButton *m_all;
    QList<QLabel *> m_panels;
    coreui::ConfiguredGrid *m_grid;
    core::MemTable *m_rows;
    LogPageButtons m_buttons;
    bool m_shown = false;
};

} // namespace shell
