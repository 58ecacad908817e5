/*
 * Sets up the paged product list with its thumbnails, a picture button and a grid menu for batch
 * updates and the operation log. The single-product commands first select the current row and then
 * read its id from the table. A batch update runs from a menu item through pickPatch, which checks
 * the right and the checked rows and asks for a value, to updateChecked, which builds the set text
 * and applies it to those rows. The kind of update travels along the whole way and decides the
 * picker and the columns.
 */
#include "masterdata/ProductDirectory.h"

#include "core/RecordSave.h"
#include "core/Rights.h"
#include "core/RowThumbnails.h"
#include "coreui/BatchOperation.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/WindowHelpers.h"
#include "masterdata/BatchValuePicker.h"
#include "masterdata/ProductEditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace masterdata
{

namespace
{
CategorizedKind productKind()
{
    return {QStringLiteral("产品目录"), QStringLiteral("goods"), QStringLiteral("01009"), core::ProductSearchModes()};
}

coreui::DirectorySettings productSettings()
{
    coreui::DirectorySettings s = CategorizedSettings(productKind());
    // The small pictures are read with the page, before it is shown.
    s.completeRows = [](core::HttpClient &client, core::MemTable &rows) { core::FetchThumbnails(client, rows); };
    return s;
}

// The batch-update menu items: caption, kind and the key column of the kind.
struct PatchItem {
    const char16_t *caption;
    ProductPatchKind kind;
    const char *column;
};
// The table drives both the menu, in this order, and the lookup in updateChecked. A kind without
// an entry here would have no menu item and an empty id column.
const PatchItem kPatchItems[] = {
    {u"更新产品类别", ProductPatchKind::Category, "goodstypeid"},
    {u"更新产品材质", ProductPatchKind::Texture, "textureid"},
    {u"更新产品产地", ProductPatchKind::Origin, "pareaid"},
    {u"更新产品单位", ProductPatchKind::Unit, "unitid"},
    {u"更新产品品牌", ProductPatchKind::Brand, "brandid"},
    {u"更新产品颜色", ProductPatchKind::Colour, "colorid"},
    {u"更新产品标志", ProductPatchKind::StopFlag, "useflag"},
};
// The name column a dictionary kind writes.
QString NameColumnOf(ProductPatchKind kind)
{
    // The stop flag has no name column, so it leaves the switch and gets an empty string. There is
    // no default label, which lets a compiler warn about a kind without a case.
    switch (kind) {
    case ProductPatchKind::Texture:
        return QStringLiteral("texture_name");
    case ProductPatchKind::Origin:
        return QStringLiteral("parea_name");
    case ProductPatchKind::Unit:
        return QStringLiteral("unit_name");
    case ProductPatchKind::Brand:
        return QStringLiteral("brand_name");
    case ProductPatchKind::Colour:
        return QStringLiteral("color_name");
    case ProductPatchKind::Category:
        return QStringLiteral("by_goodstype");
    case ProductPatchKind::StopFlag:
        break;
    }
    return {};
}
} // namespace

ProductDirectory::ProductDirectory(QWidget *parent)
    : CategorizedDirectory(productSettings(), CategorizedRecords(productKind()), parent)
{
    setObjectName(QStringLiteral("productDirectory"));
    m_pictures = new QPushButton(QStringLiteral("图文管理"), this);
    m_pictures->setObjectName(QStringLiteral("picturesButton"));
    // Inside a dialog, an auto-default button could be pressed by the Enter key.
    m_pictures->setAutoDefault(false);
    // The base constructor has already run, so its command row exists; index 3 puts this button in
    // fourth place.
    commandRow()->insertWidget(3, m_pictures);
    connect(m_pictures, &QPushButton::clicked, this, &ProductDirectory::openPictures);

    auto *patch = new QMenu(QStringLiteral("批量更新"), this);
    for (const PatchItem &item : kPatchItems) {
        // The separators split the menu into three groups: the category, the five kinds from
        // texture to colour, and the stop flag.
        if (item.kind == ProductPatchKind::Texture || item.kind == ProductPatchKind::StopFlag)
            patch->addSeparator();
        // The action fires after the loop has ended, so the lambda captures its own copy of the
        // kind.
        const ProductPatchKind kind = item.kind;
        patch->addAction(QString::fromUtf16(item.caption), this, [this, kind] { pickPatch(kind); });
    }
    addGridMenuAction(patch->menuAction());
    auto *log = new QAction(QStringLiteral("操作日志"), this);
    connect(log, &QAction::triggered, this, &ProductDirectory::openOperationLog);
    addGridMenuAction(log);
}

std::unique_ptr<CategorizedRecordEditor> ProductDirectory::createEditor()
{
    return std::make_unique<ProductEditor>(this);
}

void ProductDirectory::openPictures()
{
    // The values below come from the table's current row, so that row must be selected first;
    // without one nothing opens.
    if (!selectCurrentRow())
        return;
    const int id = int(core::CurrentInteger(table(), QStringLiteral("goodsid")));
    coreui::OpenPicFiles(0, id, id, this,
                         core::CurrentText(table(), QStringLiteral("tablecode")) + QLatin1Char(' ') +
                             core::CurrentText(table(), QStringLiteral("name")));
}

void ProductDirectory::openOperationLog()
{
    if (!selectCurrentRow())
        return;
    coreui::ShowOperationLog(int(core::CurrentInteger(table(), QStringLiteral("goodsid"))), 1, this);
}

void ProductDirectory::pickPatch(ProductPatchKind kind)
{
    // The tests run from left to right and stop at the first failure, so a picker opens only with
    // the modify right, a loaded list and checked rows.
    if (!allowed(QStringLiteral("0100904"), QStringLiteral("修改")) || table().isEmpty() ||
        !coreui::RequireCheckedRows(grid()))
        return;
    if (kind == ProductPatchKind::Category) {
        qint64 id = 0;
        QString name;
        // The id and name are used only when a category was chosen; a cancelled choice changes
        // nothing.
        if (chooseCategory(QStringLiteral("aa_goodstype"), id, name))
            updateChecked(kind, id, name);
        return;
    }
    BatchValuePicker picker(int(kind), this);
    picker.exec();
    if (picker.confirmed())
        updateChecked(kind, picker.chosenId(), picker.chosenText());
}

void ProductDirectory::updateChecked(ProductPatchKind kind, qint64 value, const QString &name)
{
    QString idColumn;
    for (const PatchItem &item : kPatchItems)
        if (item.kind == kind)
            idColumn = QString::fromLatin1(item.column);
    const QString nameColumn = NameColumnOf(kind);
    // The sign of the kind's number divides the cases: from 0 up the name column is written, below
    // 0 the id column. The enum's numbering therefore matters here and cannot be changed freely.
    const bool dictionary = int(kind) >= 0;
    // A dictionary kind writes its name column only; the product keeps names.
    const QString setColumn = dictionary ? nameColumn : idColumn;
    const QString set = ProductPatchSet(kind, setColumn, value, name, AuditStamp::current());
    QVariant shown = value;
    if (kind == ProductPatchKind::Category && value == 0)
        shown = QVariant(); // no category is null in the list too
    // The write and the display are separate: set changes aa_goods, while the two columns and
    // their values refresh the list. For category 5 named X, goodstypeid shows 5 and by_goodstype
    // shows X; for category 0 goodstypeid shows null.
    patchCheckedRows(QStringLiteral("aa_goods"), set, idColumn, shown, nameColumn, name);
}

} // namespace masterdata
