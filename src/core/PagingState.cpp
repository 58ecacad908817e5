/*
 * Turns button presses into read requests and, once the read has ended, settles the page number
 * and which buttons are enabled. A press stores flag, page and action; readDone relies on that
 * stored action, because the button rules depend on what led to the read. Row edits between reads
 * adjust only the counts and leave page and buttons as they were.
 */
#include "core/PagingState.h"

namespace core
{

// Prior from page 1 yields page 0, which NextPageButtons raises back to 1 after the read.
PageRequest PageRequestFor(PageAction action, int currentPage, int pageCount)
{
    switch (action) {
    case PageAction::First:
        return {1, 1};
    case PageAction::Prior:
        return {1, currentPage - 1};
    case PageAction::Next:
        return {1, currentPage + 1};
    case PageAction::Last:
        return {1, pageCount};
    case PageAction::All:
        return {0, 1};
    }
    return {1, 1};
}

PageAfterRead NextPageButtons(PageAction action, int currentPage, int pageCount, const PageButtons &before)
{
    PageAfterRead state;
    state.currentPage = currentPage;
    PageButtons &b = state.buttons;
    b = before;
    // Only this step turns `all` on, so after All has cleared it, a read of page 1 with more pages
    // to come enables it again.
    if (state.currentPage == 1) {
        b.next = b.last = b.all = pageCount > 1;
        b.first = b.prior = false;
    }
    switch (action) {
    case PageAction::First:
        b.first = b.prior = false;
        b.next = b.last = state.currentPage < pageCount;
        break;
    case PageAction::Prior:
        if (state.currentPage <= 1) {
            b.first = b.prior = false;
            state.currentPage = 1;
        }
        b.next = b.last = state.currentPage < pageCount;
        break;
    case PageAction::Next:
        if (state.currentPage >= pageCount) {
            b.next = b.last = false;
            if (state.currentPage > pageCount)
                state.currentPage = pageCount;
        }
        b.first = b.prior = state.currentPage > 1;
        break;
    case PageAction::Last:
        b.next = b.last = false;
        b.first = b.prior = state.currentPage > 1;
        break;
    case PageAction::All:
        b = PageButtons{};
        break;
    }
    return state;
}

void PagingState::press(PageAction action)
{
    const PageRequest request = PageRequestFor(action, m_currentPage, m_pageCount);
    m_pageFlag = request.pageFlag;
    m_currentPage = request.currentPage;
    m_action = action;
}

void PagingState::readDone(int pageCount, int rowCount, int rowsShown)
{
    // A page before the last is full, so its row count is the page size; a short last page would
    // give too small a one. The test needs the page as requested, before it is adjusted below.
    if (m_pageFlag == 1 && rowsShown > 0 && m_currentPage < pageCount)
        m_pageSize = rowsShown;
    m_pageCount = pageCount;
    m_rowCount = rowCount;
    const PageAfterRead after = NextPageButtons(m_action, m_currentPage, pageCount, m_buttons);
    m_currentPage = after.currentPage;
    m_buttons = after.buttons;
}

void PagingState::rowsChanged(int delta)
{
    m_rowCount = qMax(0, m_rowCount + delta);
    // Pages round up: at 20 rows a page, 41 rows give (41 + 19) / 20 = 3.
    if (m_rowCount == 0)
        m_pageCount = 0;
    else if (m_pageFlag == 0)
        m_pageCount = 1;
    else if (m_pageSize > 0)
        m_pageCount = (m_rowCount + m_pageSize - 1) / m_pageSize;
    else
        m_pageCount = qMax(m_pageCount, 1);
}

} // namespace core
