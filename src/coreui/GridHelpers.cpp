#include "coreui/GridHelpers.h"

#include "core/ClientSession.h"
#include "core/Rights.h"
#include "coreui/ClientData.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/MessageBoxes.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace coreui
{

void FocusFirstRow(QAbstractItemView *view)
{
    if (!view || !view->model() || view->model()->rowCount() == 0)
        return;
    view->setFocus();
    view->scrollToTop();
    const QModelIndex first = view->model()->index(0, 0);
    if (view->selectionModel())
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

void ApplyGridStyles(QTableView *view)
{
    if (!view)
        return;
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(15);
    view->setFont(f);
    QPalette pal = view->palette();
    pal.setColor(QPalette::AlternateBase, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Highlight, Qt::yellow);
    pal.setColor(QPalette::HighlightedText, QColor(0x80, 0x00, 0x00));
    view->setPalette(pal);
    view->setAlternatingRowColors(true);
}

int ClearGridSort(ConfiguredGrid *grid)
{
    if (!grid)
        return 0;
    grid->model()->clearSort();
    grid->view()->horizontalHeader()->setSortIndicatorShown(false);
    return grid->model()->columnCount();
}

void SetBillImageComboItems(ConfiguredGrid *grid)
{
    if (!grid)
        return;
    ConfiguredGridModel *model = grid->model();
    auto imagesOf = [](ClientData::ImageList list) {
        auto *data = ClientData::instance();
        return data ? data->images(list) : QList<QIcon>();
    };
    auto set = [&](const QString &field, ClientData::ImageList list, const QStringList &texts) {
        const int column = model->columnOfField(field);
        if (column < 0 || EditorKind(model->columns()[column].kind) != EditorKind::ImageComboBox)
            return;
        const QList<QIcon> icons = imagesOf(list);
        QList<ImageComboItem> items;
        for (int i = 0; i < texts.size(); ++i)
            items.append({i, icons.value(i), texts.at(i)});
        model->setImageComboItems(column, items);
    };
    set(QStringLiteral("billsource"), ClientData::ImageList::BillSource,
        {QStringLiteral("电脑端"), QStringLiteral("手机端")});
    set(QStringLiteral("billstate"), ClientData::ImageList::BillStatus,
        {QStringLiteral("待审核"), QStringLiteral("已审核"), QStringLiteral("已作废")});
}

bool OpenGridColumnConfig(const QString &gridName, QWidget *parent)
{
    if (!core::HasRight(QStringLiteral("0102203"))) {
        ShowInfo(QStringLiteral(
            "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
            "表格列配置中添加【新增】权限！"));
        return false;
    }
    const QVariant saved = FactoryRegistry::invoke(QString::fromLatin1(factory::GridColumnSettings),
                                                   {{QStringLiteral("gridName"), gridName}}, parent);
    return saved.toBool();
}

} // namespace coreui
