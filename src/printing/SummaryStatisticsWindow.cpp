/*
 * Gives the shared statistics window its summary grid, request and column rules. The switch is
 * read afresh in both overrides, and a click on it runs the configuration load and then the row
 * load, so the columns and the request follow the same setting.
 */
#include "printing/SummaryStatisticsWindow.h"

#include "coreui/ConfiguredGrid.h"
#include "printing/StatisticsConditions.h"
#include "printing/StatisticsLayout.h"

#include <QCheckBox>

namespace printing
{

// The two false values start the switch unticked and leave "收拢" and "展开" out of the menu.
SummaryStatisticsWindow::SummaryStatisticsWindow(QWidget *parent)
    : StatisticsWindow({QStringLiteral("收据汇总统计"), QStringLiteral("SummaryStatisticsWindow"),
                        QStringLiteral("收据统计汇总0"), TypeCaptions(SummaryStatisticTypes()),
                        QStringLiteral("按年月分组小计"), false, false, QStringLiteral("0101710")},
                       parent)
{
    // The totals are plain numbers, without the colours of amount cells.
    grid()->model()->setAmountCellColours(false);
}

StatisticsWindow::Request SummaryStatisticsWindow::request() const
{
    const bool byMonth = groupSwitch()->isChecked();
    const SummaryRequestTexts texts = SummaryRequestFor(statisticType(), byMonth);
    return {1, texts.select, texts.group, texts.sort, SummaryCaptionFor(statisticType(), byMonth)};
}

void SummaryStatisticsWindow::rebuildColumns(const core::MemTable &config)
{
    const SummaryLayout layout = SummaryStatisticsColumns(config, groupSwitch()->isChecked());
    grid()->setColumns(layout.columns);
    // Every column is set, not just the hidden one, so that `by_date` shows again after a load
    // without the split; -1 hides none.
    for (int c = 0; c < layout.columns.size(); ++c)
        grid()->view()->setColumnHidden(c, c == layout.hiddenColumn);
}

} // namespace printing
