/*
 * Turns the current row of an open master table into a ReceiptRecord, finding columns by name and
 * using empty text or zero where one is missing or null.
 */
#include "bills/ReceiptRecord.h"

#include "core/MemTable.h"

namespace bills
{

ReceiptRecord RecordFromMaster(const core::MemTable &master)
{
    ReceiptRecord r;
    const int row = master.currentRow();
    if (!master.isOpen() || row < 0)
        return r;
    // An unknown column has a negative index, which is tested before isNull is asked about it.
    auto text = [&](const char16_t *name) {
        const int col = master.fieldIndex(QStringView(name));
        return col < 0 || master.isNull(row, col) ? QString() : master.text(row, col);
    };
    auto integer = [&](const char16_t *name) {
        const int col = master.fieldIndex(QStringView(name));
        return col < 0 || master.isNull(row, col) ? 0 : int(master.integer(row, col));
    };
    auto number = [&](const char16_t *name) {
        const int col = master.fieldIndex(QStringView(name));
        return col < 0 || master.isNull(row, col) ? 0.0 : master.number(row, col);
    };
    r.saleId = integer(u"saleid");
    r.billState = integer(u"billstate");
    r.billType = integer(u"billtype");
    r.operatorName = text(u"op_name");
    ReceiptHeader &h = r.header;
    const int dateCol = master.fieldIndex(u"billdate");
    // Without a date the record keeps a default QDate, which is invalid.
    if (dateCol >= 0 && !master.isNull(row, dateCol)) {
        const QVariant v = master.value(row, dateCol);
        // A date that arrives as text is cut to its first ten characters, the yyyy-MM-dd part, so
        // a time behind it does no harm.
        h.billDate = v.typeId() == QMetaType::QString ? QDate::fromString(v.toString().left(10), Qt::ISODate)
                                                      : v.toDate();
    }
    h.billCode = text(u"billcode");
    h.zdy1 = text(u"zdy1_name");
    h.zdy2 = text(u"zdy2_name");
    h.zdy3 = text(u"zdy3_name");
    h.zdyNo = text(u"zdy_no");
    h.companyId = integer(u"companyid");
    r.storedCustomerName = text(u"kh_name");
    const QString current = text(u"by_companyname");
    // The stored name is kept separately, while this shown name is what BuildUpdatePieces later
    // compares with.
    h.customerName = current.isEmpty() ? r.storedCustomerName : current;
    h.linkman = text(u"linkman");
    h.phone = text(u"phone");
    h.address = text(u"adr");
    h.supervisor = text(u"zg_name");
    h.accountant = text(u"kj_name");
    h.payee = text(u"skr_name");
    h.salesman = text(u"ywy_name");
    h.department = text(u"department_name");
    h.paymentMethod = text(u"skfs_name");
    h.remark = text(u"m_remark");
    // The loaded totals are the baseline for deciding whether a save must send new ones.
    r.totalQty = number(u"totalqty");
    r.totalAmt = number(u"totalamt");
    r.cnAmt = text(u"cnamt");
    return r;
}

} // namespace bills
