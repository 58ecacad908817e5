#pragma once

#include "core/PagingState.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStatusBar>
#include <functional>

class QLabel;
class QToolButton;

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace coreui
{

class ConfiguredGrid;

// The status bar of a paged list: "总记录：", "总页数：", "当前页：", the
// "加载失败" mark of a read that failed, and the five paging buttons "首页",
// "上一页", "下一页", "尾页", "全部" (object names firstPageButton,
// priorPageButton, nextPageButton, lastPageButton, allRowsButton). The window
// owns the core::PagingState; the bar shows it and reports the buttons.
class PagingBar : public QStatusBar
{
    Q_OBJECT
  public:
    explicit PagingBar(QWidget *parent = nullptr);

    QToolButton *pageButton(core::PageAction action) const { return m_pageButtons[int(action)]; }
    QLabel *rowCountLabel() const { return m_rowCountLabel; }
    QLabel *pageCountLabel() const { return m_pageCountLabel; }
    QLabel *currentPageLabel() const { return m_currentPageLabel; }
    QLabel *loadFailedLabel() const { return m_loadFailed; }

    // The buttons and texts after a read.
    void showPaging(const core::PagingState &paging);
    // The reason of a failed read, shown as "加载失败" with the reason as its
    // tip (no modal box); an empty text hides it.
    void showLoadError(const QString &error);
    // Rows added to or deleted from the list's table between reads count in
    // "总记录：" and "总页数：" (a new read's rows replace them, uncounted).
    void followRows(QAbstractItemModel *tableModel, core::PagingState *paging);

  Q_SIGNALS:
    void pageRequested(core::PageAction action);

  private:
    QLabel *m_rowCountLabel;
    QLabel *m_pageCountLabel;
    QLabel *m_currentPageLabel;
    QLabel *m_loadFailed;
    QToolButton *m_pageButtons[5];
    QPointer<QAbstractItemModel> m_followed;
};

// What the page read of a paged list asks the server (AA_GetPackData).
struct PageReadRequest {
    QString table;  // the view with the alias the where texts use ("v_ss_sale a")
    QString fields; // "*" or the grid's column list
    QString sort;
    QString where;
    bool focusFirstRow = false; // the grid's first row gets the focus after the read
    // Worker, after the read and before the rows are shown: completes the rows
    // read (the product thumbnails). Never touches a widget.
    std::function<void(core::HttpClient &client, core::MemTable &rows)> completeRows;
};

// Reads the page that `paging` asks for in the window's worker (wait window,
// grid not repainting, window disabled) and shows it on the UI thread: the
// rows replace the table's, the grid's sort is cleared, the paging takes the
// counts and the bar shows them, and whether the read failed. `afterOff` runs
// on the UI thread at the end, also after a failure. The grid, table, paging
// and bar belong to the window: they are touched only while it lives.
void StartPageRead(QWidget *window, ConfiguredGrid *grid, core::MemTable *table, core::PagingState *paging,
                   PagingBar *bar, const PageReadRequest &request, std::function<void()> afterOff = {});

} // namespace coreui
