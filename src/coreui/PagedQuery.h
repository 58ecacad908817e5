#pragma once

#include "core/PagingState.h"

#include <QString>

#include <functional>

class QObject;

namespace coreui
{

class PagingBar;
class SearchRow;

// The commands of a paged list: the search condition the list starts from
// ("1=1": none) and where its paging stands. A new condition or a paging
// command reads the list again through `readPage`.
class PagedQuery
{
  public:
    explicit PagedQuery(std::function<void()> readPage) : m_readPage(std::move(readPage)) {}

    const core::PagingState &paging() const { return m_paging; }
    core::PagingState *pagingState() { return &m_paging; }
    const QString &baseWhere() const { return m_baseWhere; }

    // No condition and the first page, without a read (a window's first show).
    void reset();
    // A new search condition: the first page again.
    void restartWith(const QString &baseWhere);
    // "首页", "上页", ...: the page the command asks for.
    void page(core::PageAction action);
    // The search row's conditions and the paging bar's commands, while `owner` lives.
    void follow(QObject *owner, SearchRow *search, PagingBar *bar);

  private:
    std::function<void()> m_readPage;
    core::PagingState m_paging;
    QString m_baseWhere = QStringLiteral("1=1");
};

} // namespace coreui
