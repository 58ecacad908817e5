/*
 * Holds the search condition and paging position of a list, and changes them before calling the
 * read callback, which looks at both.
 */
#include "coreui/PagedQuery.h"

#include "coreui/PagingBar.h"
#include "coreui/SearchRow.h"

namespace coreui
{

void PagedQuery::reset()
{
    m_paging.restart();
    m_baseWhere = QStringLiteral("1=1");
}

void PagedQuery::restartWith(const QString &baseWhere)
{
    m_baseWhere = baseWhere;
    m_paging.restart();
    m_readPage();
}

void PagedQuery::page(core::PageAction action)
{
    m_paging.press(action);
    m_readPage();
}

void PagedQuery::follow(QObject *owner, SearchRow *search, PagingBar *bar)
{
    // The lambdas keep this object's address, so it must not be moved or destroyed while `owner`
    // can still receive signals.
    QObject::connect(search, &SearchRow::conditionChanged, owner,
                     [this](const QString &baseWhere) { restartWith(baseWhere); });
    QObject::connect(bar, &PagingBar::pageRequested, owner, [this](core::PageAction action) { page(action); });
}

} // namespace coreui
