#pragma once

#include "coreui/GridColumn.h"

#include <QList>

namespace core
{
class MemTable;
}

namespace printing
{

// The columns of the detail statistics grid ("收据统计明细") from its
// configuration rows. With grouping on, the rows are grouped by the column of
// `groupField` and the group totals of the configuration are kept; the first
// column shows "合计" in the footer (and "小计" in each group's foot) when it
// has no total of its own.
QList<coreui::GridColumn> DetailStatisticsColumns(const core::MemTable &config, const QString &groupField,
                                                  bool grouping);

// The columns of the summary statistics grid ("收据统计汇总0"). Split by year
// and month, the rows are grouped by `by_date` with the group totals, and the
// first column carries "小计" and "合计"; otherwise the `by_date` column is
// hidden and "合计" moves to the second column.
struct SummaryLayout {
    QList<coreui::GridColumn> columns;
    int hiddenColumn = -1;
};
SummaryLayout SummaryStatisticsColumns(const core::MemTable &config, bool byMonth);

} // namespace printing
