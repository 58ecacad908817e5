#pragma once

// The paging of a paged list (the directories, the bill query, the system
// log): five buttons "首页", "上一页", "下一页", "尾页", "全部" and the status
// texts "总记录：", "总页数：", "当前页：".
//
// Before a read, a button sets what to read:
//   首页  page 1,          paged, action First
//   上一页 page - 1,        paged, action Prior
//   下一页 page + 1,        paged, action Next
//   尾页  page = pageCount, paged, action Last
//   全部  page 1,          all rows, action All
// A search, a filter or a tree click restarts at the first page (as 首页).
// "刷新" reads again with the state unchanged.
//
// After a read with the page count n and the current page p, in this order:
//   1. p = 1: 下一页, 尾页, 全部 enabled when n > 1; 首页, 上一页 disabled.
//   2. by the action:
//      First: 首页, 上一页 off; 下一页, 尾页 on when p < n.
//      Prior: when p <= 1: 首页, 上一页 off and p raised to 1; 下一页, 尾页 on when p < n.
//      Next:  when p >= n: 下一页, 尾页 off and p lowered to n; 首页, 上一页 on when p > 1.
//      Last:  下一页, 尾页 off; 首页, 上一页 on when p > 1.
//      All:   all five off.
//   Buttons the rules do not name keep their state.

#include <QString>

namespace core
{

enum class PageAction { First = 0, Prior = 1, Next = 2, Last = 3, All = 4 };

struct PageButtons {
    bool first = false, prior = false, next = false, last = false, all = false;
    bool operator==(const PageButtons &) const = default;
};

// What a button asks the next read for: the page and the read flag (1 one
// page, 0 all rows).
struct PageRequest {
    int pageFlag = 1;
    int currentPage = 1;
    bool operator==(const PageRequest &) const = default;
};
PageRequest PageRequestFor(PageAction action, int currentPage, int pageCount);

struct PageAfterRead {
    int currentPage = 1;
    PageButtons buttons;
    bool operator==(const PageAfterRead &) const = default;
};
// The buttons and the page after a read, from the buttons before it.
PageAfterRead NextPageButtons(PageAction action, int currentPage, int pageCount, const PageButtons &before);

// The whole paging state of one list window.
class PagingState
{
  public:
    // A button was pressed: the next read asks for its page.
    void press(PageAction action);
    // A search, filter or tree click: the first page again.
    void restart() { press(PageAction::First); }
    // The read has ended with these counts (0 and 0 after a failed read);
    // rowsShown, the rows the read brought, tells the page size when the page
    // read was a full one (not the last page).
    void readDone(int pageCount, int rowCount, int rowsShown = -1);
    // Rows were added to (delta above 0) or deleted from (below 0) the list
    // shown: the record count follows, and the page count with it by the page
    // size a read has shown (a list with no known page size keeps its count of
    // pages unless it empties or gets its first row).
    void rowsChanged(int delta);

    int pageFlag() const { return m_pageFlag; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    int rowCount() const { return m_rowCount; }
    PageAction action() const { return m_action; }
    const PageButtons &buttons() const { return m_buttons; }

    QString rowCountText() const { return QStringLiteral("总记录：") + QString::number(m_rowCount); }
    QString pageCountText() const { return QStringLiteral("总页数：") + QString::number(m_pageCount); }
    QString currentPageText() const { return QStringLiteral("当前页：") + QString::number(m_currentPage); }

  private:
    int m_pageFlag = 1;
    int m_currentPage = 1;
    int m_pageCount = 0;
    int m_rowCount = 0;
    int m_pageSize = 0; // 0 while no full page was read
    PageAction m_action = PageAction::First;
    PageButtons m_buttons;
};

} // namespace core
