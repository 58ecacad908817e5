#include "SystemLogRules.h"

#include "core/Rights.h"
#include "core/TransText.h"

namespace shell {

QString SysLogDateCondition(const QString &nodeText)
{
    struct Entry {
        const char *node;
        const char *condition;
    };
    static const Entry entries[] = {
        {"今日", "datediff(day,opdate,getdate())=0"},   {"昨日", "datediff(day,opdate,getdate())=1"},
        {"本周", "datediff(week,opdate,getdate())=0"},  {"上周", "datediff(week,opdate,getdate())=1"},
        {"本月", "datediff(month,opdate,getdate())=0"}, {"上月", "datediff(month,opdate,getdate())=1"},
        {"今年", "datediff(year,opdate,getdate())=0"},  {"去年", "datediff(year,opdate,getdate())=1"},
    };
    for (const Entry &entry : entries) {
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
    return QStringLiteral("(billcode like '%") + k + QStringLiteral("%' or opdate like '%") + k +
           QStringLiteral("%' or opcontent like '%") + k + QStringLiteral("%' or by_op like '%") + k +
           QStringLiteral("%' or by_opcode like '%") + k + QStringLiteral("%')");
}

LogPageState NextLogPageState(LogPageAction action, int currentPage, int pageCount, const LogPageButtons &before)
{
    LogPageState state;
    state.currentPage = currentPage;
    LogPageButtons &b = state.buttons;
    b = before;
    if (state.currentPage == 1) {
        const bool more = pageCount > 1;
        b.next = b.last = b.all = more;
        b.first = b.prior = false;
    }
    switch (action) {
    case LogPageAction::First:
        b.first = b.prior = false;
        b.next = b.last = pageCount > state.currentPage;
        break;
    case LogPageAction::Prior:
        if (state.currentPage <= 1) {
            b.first = b.prior = false;
            state.currentPage = 1;
        }
        b.next = b.last = pageCount > state.currentPage;
        break;
    case LogPageAction::Next:
        if (state.currentPage >= pageCount) {
            b.next = b.last = false;
            if (state.currentPage > pageCount)
                state.currentPage = pageCount;
        }
        b.first = b.prior = state.currentPage > 1;
        break;
    case LogPageAction::Last:
        b.next = b.last = false;
        b.first = b.prior = state.currentPage > 1;
        break;
    case LogPageAction::All:
        b = LogPageButtons{false, false, false, false, false};
        break;
    }
    return state;
}

LogPageRequest LogPageRequestFor(LogPageAction action, int currentPage, int pageCount)
{
    switch (action) {
    case LogPageAction::First:
        return {1, 1};
    case LogPageAction::Prior:
        return {1, currentPage - 1};
    case LogPageAction::Next:
        return {1, currentPage + 1};
    case LogPageAction::Last:
        return {1, pageCount};
    case LogPageAction::All:
        return {0, 1};
    }
    return {1, 1};
}

} // namespace shell
