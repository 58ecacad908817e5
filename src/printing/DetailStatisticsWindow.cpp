#include "printing/DetailStatisticsWindow.h"

#include "coreui/ClientData.h"
#include "coreui/ConfiguredGrid.h"
#include "printing/StatisticsConditions.h"
#include "printing/StatisticsLayout.h"

#include <QCheckBox>

namespace printing
{

namespace
{

QList<QIcon> imagesOf(coreui::ClientData::ImageList list)
{
    auto *data = coreui::ClientData::instance();
    return data ? data->images(list) : QList<QIcon>();
}

// The bill state and print state columns show their images with a text.
void setStateItems(coreui::ConfiguredGrid *grid)
{
    coreui::ConfiguredGridModel *model = grid->model();
    const int state = model->columnOfField(QStringLiteral("billstate"));
    if (state >= 0 && coreui::EditorKind(model->columns()[state].kind) == coreui::EditorKind::ImageComboBox) {
        const QList<QIcon> icons = imagesOf(coreui::ClientData::ImageList::BillStatus);
        model->setImageComboItems(state, {{0, icons.value(0), QStringLiteral("待审核")},
                                          {1, icons.value(1), QStringLiteral("已审核")},
                                          {2, icons.value(2), QStringLiteral("已作废")}});
    }
    const int printed = model->columnOfField(QStringLiteral("printqty"));
    if (printed >= 0 &&
        coreui::EditorKind(model->columns()[printed].kind) == coreui::EditorKind::ImageComboBox) {
        const QList<QIcon> icons = imagesOf(coreui::ClientData::ImageList::PrintStatus);
        model->setImageComboItems(printed, {{0, icons.value(0), QStringLiteral("待打印")}});
    }
}

} // namespace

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
    const QString field = DetailStatisticTypes().value(statisticType()).groupField;
    grid()->setColumns(DetailStatisticsColumns(config, field, groupSwitch()->isChecked()));
    setStateItems(grid());
}

} // namespace printing
