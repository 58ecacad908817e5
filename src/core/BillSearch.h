#pragma once

// The where texts of the bill query: its thirteen search modes (the shared
// where builder of SearchWhere.h) and its date and state tree.
//
//   BillListWhere(base, node) = base                  (root "全部" or no node)
//                             = base + " and " + QuickFilterCondition(node, "billdate")
//
// A date is searched by its ISO text (convert(nvarchar(10),a.billdate,23)), so
// that "2024-05" finds the bills of May 2024 whatever the column's type.

#include "core/SearchWhere.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace core
{

// The thirteen modes of "字段名：", index 0 "模糊查询" to 12 "显示全部".
const QList<SearchMode> &BillSearchModes();

// The tree of "日期范围": the root first, then its eleven children in order.
QString BillTreeRootCaption();
const QStringList &BillTreeNodeCaptions();

// The condition sent with the list read.
QString BillListWhere(const QString &baseWhere, const QString &nodeCaption);

} // namespace core
