/*
 * Supplies what the receipt line statistics add to the general statistics window: captions and
 * switches for the base constructor, the request for a read, and the grid's columns. The chosen
 * statistic type feeds both overrides, as a caption and as a group field.
 */
#include "printing/DetailStatisticsWindow.h"

#include "printing/BillOperations.h"
#include "coreui/ConfiguredGrid.h"
#include "printing/StatisticsConditions.h"
#include "printing/StatisticsLayout.h"

#include <QCheckBox>

namespace printing
{

DetailStatisticsWindow::DetailStatisticsWindow(QWidget *parent)
    : StatisticsWindow({QStringLiteral("收据明细统计"), QStringLiteral("DetailStatisticsWindow"),
                        QStringLiteral("收据统计明细"), TypeCaptions(DetailStatisticTypes()),
                        QStringLiteral("分组小计"), true, true, QStringLiteral("0101610")},
                       parent)
{
}

StatisticsWindow::Request DetailStatisticsWindow::request() const
{
    return {0, QString(), QString(), QString::fromLatin1(kDetailSort),
            DetailStatisticTypes().value(statisticType()).caption};
}

void DetailStatisticsWindow::rebuildColumns(const core::MemTable &config)
{
    // An index outside the types yields a default entry here, not a failure.
    const QString field = DetailStatisticTypes().value(statisticType()).groupField;
    grid()->setColumns(DetailStatisticsColumns(config, field, groupSwitch()->isChecked()));
    SetBillStateItems(grid());
}

} // namespace printing
