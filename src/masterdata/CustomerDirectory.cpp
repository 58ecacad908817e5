#include "masterdata/CustomerDirectory.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WindowHelpers.h"
#include "masterdata/BatchValuePicker.h"
#include "masterdata/CategoryTreeWindow.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/MasterDataRules.h"

#include <QAction>
#include <QMenu>

namespace masterdata
{

namespace
{
coreui::DirectorySettings customerSettings()
{
    coreui::DirectorySettings s;
    s.caption = QStringLiteral("客户目录");
    s.gridName = QStringLiteral("客户目录主项");
    s.listView = QStringLiteral("v_aa_companylist a");
    s.keyColumn = QStringLiteral("companyid");
    s.sort = QStringLiteral("companyid asc");
    s.categoryTable = QStringLiteral("aa_companytype");
    s.categoryKey = QStringLiteral("companytypeid");
    s.searchModes = core::CustomerSearchModes();
    s.exportRight = QStringLiteral("0100610");
    s.moduleCaption = QStringLiteral("客户目录");
    return s;
}
} // namespace

CustomerDirectory::CustomerDirectory(QWidget *parent) : coreui::PagedDirectory(customerSettings(), parent)
{
    setObjectName(QStringLiteral("customerDirectory"));
    auto *patch = new QMenu(QStringLiteral("批量更新"), this);
    patch->addAction(QStringLiteral("更新客户类别"), this, &CustomerDirectory::pickCategory);
    patch->addAction(QStringLiteral("更新客户标志"), this, &CustomerDirectory::pickStopFlag);
    addGridMenuAction(patch->menuAction());
}

void CustomerDirectory::columnsBuilt()
{
    // Image-combo columns choose the price a customer is offered.
    static const char16_t *const prices[] = {u"单价1", u"单价2", u"单价3", u"单价4", u"单价5", u"单价6",
                                             u"最新历史价", u"客户产品价格", u"客户最新历史价"};
    QList<coreui::ImageComboItem> items;
    for (int i = 0; i < 9; ++i)
        items << coreui::ImageComboItem{i, QIcon(), QString::fromUtf16(prices[i])};
    const auto &columns = grid()->columns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).kind == int(coreui::EditorKind::ImageComboBox))
            grid()->model()->setImageComboItems(c, items);
}

bool CustomerDirectory::allowed(const QString &right, const QString &action)
{
    return coreui::HasRightOrTell(right, QStringLiteral("客户目录"), action);
}

void CustomerDirectory::addRecord()
{
    if (!allowed(QStringLiteral("0100603"), QStringLiteral("新增")))
        return;
    CustomerEditor editor(this);
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor.setTarget(&target);
    editor.setExisting(false);
    const coreui::NODEDATA node = selectedCategory();
    if (node.id > 0)
        editor.setDefaultCategory(node.id, node.name);
    editor.exec();
}

void CustomerDirectory::modifyRecord()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty())
        return;
    const QModelIndex current = grid()->view()->currentIndex();
    if (current.isValid())
        table().setCurrentRow(grid()->model()->tableRow(current.row()));
    CustomerEditor editor(this);
    core::TableTarget target(&table(), [this] { reloadPage(); });
    editor.setTarget(&target);
    editor.setExisting(true);
    editor.exec();
}

void CustomerDirectory::deleteRecords()
{
    if (!allowed(QStringLiteral("0100605"), QStringLiteral("删除")) || table().isEmpty())
        return;
    if (!coreui::ShowQuestion(QStringLiteral("是否确定删除？")))
        return;
    deleteCheckedRows(QStringLiteral("aa_company"));
}

void CustomerDirectory::pickStopFlag()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty())
        return;
    BatchValuePicker picker(-11, this);
    picker.exec();
    if (picker.confirmed())
        updateStopFlag(int(picker.chosenId()), picker.chosenText());
}

void CustomerDirectory::pickCategory()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty())
        return;
    CategoryTreeWindow picker(*CategoryTableOf(QStringLiteral("aa_companytype")), CategoryTreeWindow::Mode::Pick, this);
    picker.exec();
    if (!picker.confirmed())
        return;
    const coreui::NODEDATA node = picker.picked();
    // The root "全部" takes the category away.
    if (node.id <= 0)
        updateCategory(0, QString());
    else
        updateCategory(node.id, node.name);
}

void CustomerDirectory::updateStopFlag(int value, const QString &text)
{
    Q_UNUSED(text);
    // The flag column shows the new state itself; no display column goes with it.
    runPatch(-11, QStringLiteral("useflag"), value, QString(), QString());
}

void CustomerDirectory::updateCategory(qint64 id, const QString &name)
{
    runPatch(-20, QStringLiteral("companytypeid"), id, QStringLiteral("by_companytype"), name);
}

void CustomerDirectory::runPatch(int kind, const QString &column, qint64 value, const QString &showColumn,
                                 const QString &showText)
{
    const QString set = CustomerPatchSet(kind, column, value, AuditStamp::current());
    // No category is null in the list too.
    const QVariant shown = kind == -20 && value == 0 ? QVariant() : QVariant(value);
    patchCheckedRows(QStringLiteral("aa_company"), set, column, shown, showColumn, showText);
}

} // namespace masterdata
