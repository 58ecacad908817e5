/*
 * Holds the system log window's decisions without any widgets: which SQL condition a date node or
 * a keyword stands for, and which page and buttons follow a paging action. The conditions are
 * returned as text for the caller to put into its query, with "1=1" meaning no restriction. The
 * paging functions only convert between the window's types and the shared ones in core.
 */
#include "SystemLogRules.h"

#include "core/PagingState.h"
#include "core/SqlText.h"
#include "core/TransText.h"

namespace shell {

QString SysLogDateCondition(const QString &nodeText)
{
    struct Entry {
        const char *node;
        const char *condition;
    };
    // datediff counts the boundaries crossed, not elapsed time: an entry from 23:59 is "昨日" two
    // minutes later.
    static const Entry entries[] = {
        {"今日", "datediff(day,opdate,getdate())=0"},   {"昨日", "datediff(day,opdate,getdate())=1"},
        {"本周", "datediff(week,opdate,getdate())=0"},  {"上周", "datediff(week,opdate,getdate())=1"},
        {"本月", "datediff(month,opdate,getdate())=0"}, {"上月", "datediff(month,opdate,getdate())=1"},
        {"今年", "datediff(year,opdate,getdate())=0"},  {"去年", "datediff(year,opdate,getdate())=1"},
    };
    for (const Entry &entry : entries) {
        // The tree shows translated captions, so the key is translated before comparing. A text
        // that matches no entry, such as "全部", selects all rows.
        if (nodeText == core::TransText(QString::fromUtf8(entry.node)))
            return QString::fromLatin1(entry.condition);
    }
    return QStringLiteral("1=1");
}

QString SysLogKeywordCondition(const QString &keyword)
{
    const QString k = core::EscapeSqlText(keyword);
    if (k.isEmpty())
        return QStringLiteral("1=1");
    // The brackets keep the or-terms together should the text be joined to another condition with
    // "and".
    return QStringLiteral("(billcode like '%") + k + QStringLiteral("%' or opdate like '%") + k +
           QStringLiteral("%' or opcontent like '%") + k + QStringLiteral("%' or by_op like '%") + k +
           QStringLiteral("%' or by_opcode like '%") + k + QStringLiteral("%')");
}

// The log pages by the same rules as every paged list.
LogPageState NextLogPageState(LogPageAction action, int currentPage, int pageCount, const LogPageButtons &before)
{
    // The action is cast by its number, so LogPageAction must keep the same values as
    // core::PageAction.
    const core::PageAfterRead after =
        core::NextPageButtons(core::PageAction(int(action)), currentPage, pageCount,
                              core::PageButtons{before.first, before.prior, before.next, before.last, before.all});
    LogPageState state;
    state.currentPage = after.currentPage;
    const core::PageButtons &b = after.buttons;
    state.buttons = LogPageButtons{b.first, b.prior, b.next, b.last, b.all};
    return state;
}

LogPageRequest LogPageRequestFor(LogPageAction action, int currentPage, int pageCount)
{
    const core::PageRequest request = core::PageRequestFor(core::PageAction(int(action)), currentPage, pageCount);
    return {request.pageFlag, request.currentPage};
}

} // namespace shell
