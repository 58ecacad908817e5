/*
 * Reads a product row into a ProductRecord and builds from such records the texts of the insert,
 * the update and the batch update. SaveProduct joins the parts: it hands both builders to
 * SaveRecord together with the table, the view and the key column. The functions keep no state
 * between calls, so a request depends on the records and the audit stamp passed in. Texts are
 * looked up by column name, and a column absent from the map reads as an empty text.
 */
#include "masterdata/ProductRules.h"

#include "core/GenericRequests.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

namespace masterdata
{

using core::SqlString;

// Decides which texts ProductRecordOf copies. A column left out here is empty in the original
// record, so ProductUpdate would take any text typed in it for a change.
const QStringList &ProductTextColumns()
{
    static const QStringList columns = {
        QStringLiteral("name"),         QStringLiteral("namecode"),    QStringLiteral("tablecode"),
        QStringLiteral("goodsmodal"),   QStringLiteral("providerno"),  QStringLiteral("texture_name"),
        QStringLiteral("parea_name"),   QStringLiteral("unit_name"),   QStringLiteral("brand_name"),
        QStringLiteral("color_name"),   QStringLiteral("pdays"),       QStringLiteral("barcode"),
        QStringLiteral("suserdef1"),    QStringLiteral("suserdef2"),   QStringLiteral("suserdef3"),
        QStringLiteral("suserdef4"),    QStringLiteral("suserdef5"),   QStringLiteral("suserdef6"),
        QStringLiteral("remark")};
    return columns;
}

ProductRecord ProductRecordOf(const core::MemTable &row)
{
    ProductRecord r;
    for (const QString &column : ProductTextColumns())
        r.texts.insert(column, core::CurrentText(row, column));
    r.goodstypeid = core::CurrentInteger(row, QStringLiteral("goodstypeid"));
    // The category name is stored in the row under another column name than the field; it is for
    // display, and neither the insert nor the update writes it.
    r.goodstype = core::CurrentText(row, QStringLiteral("by_goodstype"));
    r.price = core::CurrentText(row, QStringLiteral("price")).toDouble();
    r.stopped = core::CurrentFlag(row, QStringLiteral("useflag"));
    return r;
}

// For example -3.5 becomes 0 when negatives are not allowed and stays -3.5 when they are; 0 and
// above pass unchanged.
double ClampedPrice(double price, bool negativeAllowed)
{
    return price < 0 && !negativeAllowed ? 0.0 : price;
}

// Empty texts are left out of both lists, while the price, the stop flag, the audit fields and the
// code are added in any case.
InsertRequest ProductInsert(const ProductRecord &r, const AuditStamp &stamp)
{
    core::InsertLists lists;
    for (const char *column : {"name", "namecode", "goodsmodal", "providerno"})
        lists.addTextIfAny(QString::fromLatin1(column), r.text(QString::fromLatin1(column)));
    // 0 stands for no category, so the column is left out and no key 0 is written.
    if (r.goodstypeid != 0)
        lists.add(QStringLiteral("goodstypeid"), QString::number(r.goodstypeid));
    for (const char *column : {"texture_name", "parea_name", "unit_name", "brand_name", "color_name", "pdays"})
        lists.addTextIfAny(QString::fromLatin1(column), r.text(QString::fromLatin1(column)));
    lists.add(QStringLiteral("price"), core::DecimalText(r.price));
    for (const char *column :
         {"barcode", "suserdef1", "suserdef2", "suserdef3", "suserdef4", "suserdef5", "suserdef6", "remark"})
        lists.addTextIfAny(QString::fromLatin1(column), r.text(QString::fromLatin1(column)));
    const QString code = r.text(QStringLiteral("tablecode"));
    lists.add(QStringLiteral("useflag"), r.stopped ? QStringLiteral("1") : QStringLiteral("0"))
        .addText(QStringLiteral("startdate"), stamp.today)
        .addText(QStringLiteral("updatetime"), stamp.now)
        .addText(QStringLiteral("updateop"), stamp.operatorName)
        // An empty code goes with an empty value, so both lists keep step; the
        // server numbers it.
        .addText(QStringLiteral("tablecode"), code);
    // The condition looks for the typed code. A typed code "A01" gives billflag 0; an empty one
    // gives billflag 1, which asks the server for a number. The series is 1 either way.
    return {lists.columns(), lists.values(), QStringLiteral("tablecode=") + SqlString(code), code.isEmpty() ? 1 : 0,
            1};
}

UpdateRequest ProductUpdate(const ProductRecord &t, const ProductRecord &o, const AuditStamp &stamp)
{
    core::SetList set;
    // Passes the typed text first and the original second, the order that the other setters below
    // also expect; swapped, the old value would be written back.
    auto text = [&](const char *column) {
        const QString c = QString::fromLatin1(column);
        set.text(c, t.text(c), o.text(c));
    };
    for (const char *column : {"name", "namecode", "tablecode", "goodsmodal", "providerno"})
        text(column);
    set.id(QStringLiteral("goodstypeid"), t.goodstypeid, o.goodstypeid);
    for (const char *column : {"texture_name", "parea_name", "unit_name", "brand_name", "color_name", "pdays"})
        text(column);
    set.number(QStringLiteral("price"), t.price, o.price);
    for (const char *column :
         {"barcode", "suserdef1", "suserdef2", "suserdef3", "suserdef4", "suserdef5", "suserdef6", "remark"})
        text(column);
    // The audit assignments are added even when no column has changed, so the set text is not left
    // empty.
    set.flag(QStringLiteral("useflag"), t.stopped, o.stopped).always(stamp.updateAssignments());
    UpdateRequest request;
    request.setList = set.text();
    // Takes the finished set, so it must stay after the calls above, at least after the one for
    // tablecode.
    request.checkField = CodeCheckField(set, t.text(QStringLiteral("tablecode")), QStringLiteral("goodsid"));
    return request;
}

core::SaveResult SaveProduct(core::HttpClient &client, core::MemTable &readBack, core::SaveMode mode,
                             const ProductRecord &typed, const ProductRecord &original, qint64 goodsId,
                             const AuditStamp &stamp)
{
    // Reads go to the view and writes to aa_goods, both by goodsid. The two builders are passed as
    // callables that hold references to the arguments, so they must not be kept beyond this call.
    return SaveRecord(
        client, readBack,
        {QStringLiteral("aa_goods"), QStringLiteral("v_aa_goodslist"), QStringLiteral("goodsid"),
         QStringLiteral("产品编号")},
        mode, [&] { return ProductInsert(typed, stamp); }, [&] { return ProductUpdate(typed, original, stamp); },
        goodsId);
}

// The sign of the enum value picks the branch, so a new dictionary kind needs a number of 0 or
// more. Unit (2) with column unit_name and name "kg" sets unit_name to the quoted "kg" and ignores
// value. StopFlag (-10) and Category (-20) go to CustomerPatchSet under those numbers, and there
// the name is ignored.
QString ProductPatchSet(ProductPatchKind kind, const QString &column, qint64 value, const QString &name,
                        const AuditStamp &stamp)
{
    if (int(kind) >= 0)
        return column + QLatin1Char('=') + SqlString(name) + QLatin1Char(',') + stamp.updateAssignments();
    return CustomerPatchSet(int(kind), column, value, stamp);
}

} // namespace masterdata
