/*
 * Sets up the customer list on top of CategorizedDirectory and adds batch updates of category and
 * flag for the checked rows. A menu command tests the right and the rows, then lets the user
 * choose a value. updateCategory or updateStopFlag maps that value to its columns, and runPatch
 * builds the set text and passes it to patchCheckedRows.
 */
#include "masterdata/CustomerDirectory.h"

#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "masterdata/BatchValuePicker.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/MasterDataRules.h"

#include <QAction>
#include <QMenu>

namespace masterdata
{

namespace
{
// Settings and records are both built from this one description, so the two agree.
CategorizedKind customerKind()
{
    return {QStringLiteral("客户目录"), QStringLiteral("company"), QStringLiteral("01006"), core::CustomerSearchModes()};
}
} // namespace

CustomerDirectory::CustomerDirectory(QWidget *parent)
    : CategorizedDirectory(CategorizedSettings(customerKind()), CategorizedRecords(customerKind()), parent)
{
    setObjectName(QStringLiteral("customerDirectory"));
    auto *patch = new QMenu(QStringLiteral("批量更新"), this);
    patch->addAction(QStringLiteral("更新客户类别"), this, &CustomerDirectory::pickCategory);
    patch->addAction(QStringLiteral("更新客户标志"), this, &CustomerDirectory::pickStopFlag);
    addGridMenuAction(patch->menuAction());
}

// The position in the array is the value of the item: 0 shows 单价1, 6 shows 最新历史价 and 8 the last
// entry. Reordering the names would change what existing values mean, and the loop bound has to
// match their number. Each image-combo column gets the same list.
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

std::unique_ptr<CategorizedRecordEditor> CustomerDirectory::createEditor()
{
    return std::make_unique<CustomerEditor>(this);
}

// The tests run from left to right and stop at the first that fails, so the picker opens only with
// the right, a filled list and checked rows.
void CustomerDirectory::pickStopFlag()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty() ||
        !coreui::RequireCheckedRows(grid()))
        return;
    BatchValuePicker picker(-11, this);
    picker.exec();
    if (picker.confirmed())
        updateStopFlag(int(picker.chosenId()), picker.chosenText());
}

void CustomerDirectory::pickCategory()
{
    if (!allowed(QStringLiteral("0100604"), QStringLiteral("修改")) || table().isEmpty() ||
        !coreui::RequireCheckedRows(grid()))
        return;
    // Filled by chooseCategory through references and used only when it returns true.
    qint64 id = 0;
    QString name;
    if (chooseCategory(QStringLiteral("aa_companytype"), id, name))
        updateCategory(id, name);
}

void CustomerDirectory::updateStopFlag(int value, const QString &text)
{
    Q_UNUSED(text);
    // The flag column shows the new state itself; no display column goes with it.
    runPatch(-11, QStringLiteral("useflag"), value, QString(), QString());
}

// Besides the id, the name is passed for by_companytype, so the list can show the new category as
// text.
void CustomerDirectory::updateCategory(qint64 id, const QString &name)
{
    runPatch(-20, QStringLiteral("companytypeid"), id, QStringLiteral("by_companytype"), name);
}

// The kind matters for a value of 0: as a category (-20) it is shown as null, while as a flag
// (-11) it stays 0.
void CustomerDirectory::runPatch(int kind, const QString &column, qint64 value, const QString &showColumn,
                                 const QString &showText)
{
    const QString set = CustomerPatchSet(kind, column, value, AuditStamp::current());
    // No category is null in the list too.
    const QVariant shown = kind == -20 && value == 0 ? QVariant() : QVariant(value);
    patchCheckedRows(QStringLiteral("aa_company"), set, column, shown, showColumn, showText);
}

} // namespace masterdata
