#pragma once

#include <QString>

namespace shell {

// Rules of the system log window, kept apart from the window so they can be
// tested as tables.

// Where text of a node of the date tree ("全部", "今日", ... "去年").
QString SysLogDateCondition(const QString &nodeText);

// Where text of a keyword search over number, date, event and operator; an
// empty keyword selects every row.
QString SysLogKeywordCondition(const QString &keyword);

// What started a read.
enum class LogPageAction { First = 0, Prior = 1, Next = 2, Last = 3, All = 4 };

struct LogPageButtons {
    bool first = true, prior = true, next = true, last = true, all = true;
    bool operator==(const LogPageButtons &) const = default;
};

struct LogPageState {
    int currentPage = 1;
    LogPageButtons buttons;
};

// The paging buttons after a read, from the buttons before it; the current
// page is pulled back into range where the rules say so.
LogPageState NextLogPageState(LogPageAction action, int currentPage, int pageCount, const LogPageButtons &before);

// The page a paging button asks for, and its read mode (1 one page, 0 all).
struct LogPageRequest {
    int pageMode = 1;
    int currentPage = 1;
};
LogPageRequest LogPageRequestFor(LogPageAction action, int currentPage, int pageCount);

} // namespace shell
