#pragma once

// The where texts of a searchable list: the customer and product directories,
// the staff list and the bill query build theirs here, so that one rule serves
// them all.
//
// A list offers search modes in a combo box. Each mode is a pattern in which
// "{T}" stands for the typed text; the text is placed into the pattern with
// every single quote doubled (EscapeSqlText), so it stays inside the quoted
// like-patterns. A mode with an empty pattern is "显示全部": it ignores the text.
//
//   BuildSearchWhere(modes, index, text):
//     empty text              -> " 1=1" (whatever the mode)
//     "显示全部" with a text    -> nothing: the search reads nothing
//     any other mode          -> the pattern with the text put in
//
// After the search, a directory adds its filters to the search condition:
//   DirectoryWhere(base, status, statusColumn, levelCode, levelColumn)
//     = base [+ " and <statusColumn>=0" (正常) | "=1" (停用)]
//            [+ " and <levelColumn> like '<levelCode>%'" (a category node)]

#include <QList>
#include <QString>

#include <optional>

namespace core
{

struct SearchMode {
    QString caption; // the combo box's text ("模糊查询", "按客户编号查询" ...)
    QString pattern; // the base condition with "{T}" for the escaped text; empty: show all
};

// The base condition of a search; nothing when the mode reads nothing.
// An index outside the list counts as "显示全部".
std::optional<QString> BuildSearchWhere(const QList<SearchMode> &modes, int index, const QString &typedText);

// The status radio buttons of a directory.
enum class StatusFilter { All, InUse, Stopped };

// The where text actually sent: the base condition with the status and the
// category filters. An empty level code (no node, or the root "全部") adds no
// category filter.
QString DirectoryWhere(const QString &baseWhere, StatusFilter status, const QString &statusColumn,
                       const QString &levelCode, const QString &levelColumn);

// The eight search modes of the customer directory.
const QList<SearchMode> &CustomerSearchModes();
// The seven search modes of the product directory.
const QList<SearchMode> &ProductSearchModes();

} // namespace core
