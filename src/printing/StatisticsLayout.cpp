/*
 * Turns the configuration rows of a statistics grid into its column list. The shared conversion
 * runs first; what follows only adjusts its result: the column the rows are grouped by, the column
 * to hide, and where "合计" and "小计" stand. Nothing is kept between calls, so a changed switch needs
 * a new list.
 */
#include "printing/StatisticsLayout.h"

#include "core/MemTable.h"

namespace printing
{

namespace
{

const QString kTotalLabel = QStringLiteral("合计");
const QString kSubtotalLabel = QStringLiteral("小计");

bool hasOwnSummary(const coreui::GridColumn &c)
{
    return c.footer || c.groupFooter;
}

int columnOf(const QList<coreui::GridColumn> &columns, const QString &field)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Grouped by one column, with "小计" beside the "合计" of the first column.
void groupBy(QList<coreui::GridColumn> &columns, const QString &field)
{
    // A field the configuration lacks gives -1, and no column is marked for grouping here.
    const int c = columnOf(columns, field);
    if (c >= 0)
        columns[c].groupIndex = 0;
    if (!columns.isEmpty() && columns.first().footerText == kTotalLabel)
        columns.first().groupFooterText = kSubtotalLabel;
}

} // namespace

QList<coreui::GridColumn> DetailStatisticsColumns(const core::MemTable &config, const QString &groupField,
                                                  bool grouping)
{
    QList<coreui::GridColumn> columns = coreui::GridColumnsFromConfig(config, grouping);
    if (grouping)
        groupBy(columns, groupField);
    return columns;
}

SummaryLayout SummaryStatisticsColumns(const core::MemTable &config, bool byMonth)
{
    SummaryLayout layout;
    layout.columns = coreui::GridColumnsFromConfig(config, byMonth);
    QList<coreui::GridColumn> &columns = layout.columns;
    if (byMonth) {
        groupBy(columns, QStringLiteral("by_date"));
        return layout;
    }
    // Stays -1 when the configuration has no `by_date`; that matches no column index.
    layout.hiddenColumn = columnOf(columns, QStringLiteral("by_date"));
    // Without the split the label stands in the second column.
    if (!columns.isEmpty() && columns.first().footerText == kTotalLabel)
        columns.first().footerText.clear();
    // A second column with a footer or group footer of its own keeps it, and the label is then
    // left out.
    if (columns.size() > 1 && !hasOwnSummary(columns[1]))
        columns[1].footerText = kTotalLabel;
    return layout;
}

} // namespace printing
