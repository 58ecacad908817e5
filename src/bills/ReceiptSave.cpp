/*
 * Turns an entered receipt into the request that stores it, and sends that request.
 * PrepareReceiptSave posts a pending line, has the header written either as matching column and
 * value lists for a new receipt or as a list of changed fields for a stored one, and adds the
 * changes of the lines. SendReceiptSave then posts the finished bytes. Both header forms walk the
 * same column tables, so a text field added there reaches inserts and updates alike.
 */
#include "bills/ReceiptSave.h"

#include "core/AmountRules.h"
#include "core/DetailChangeSet.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/ReceiptLineRule.h"
#include "core/ServerRequest.h"
#include "core/SqlText.h"

namespace bills
{

namespace
{

using core::SqlLiteral;
using core::SqlNumber;

// An invalid date gives an empty text, so two missing dates compare as equal.
QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The header texts after the customer, in the order of both lists.
struct TextColumn
{
    const char *column;
    // A pointer to the member lets one loop read the same field from the present and the loaded
    // header.
    QString ReceiptHeader::*member;
};
const TextColumn kPartyColumns[] = {
    {"linkman", &ReceiptHeader::linkman},         {"phone", &ReceiptHeader::phone},
    {"adr", &ReceiptHeader::address},             {"zg_name", &ReceiptHeader::supervisor},
    {"kj_name", &ReceiptHeader::accountant},      {"skr_name", &ReceiptHeader::payee},
    {"ywy_name", &ReceiptHeader::salesman},       {"department_name", &ReceiptHeader::department},
    {"skfs_name", &ReceiptHeader::paymentMethod}, {"m_remark", &ReceiptHeader::remark},
};
// These go before the customer in both lists, kPartyColumns after it.
const TextColumn kUserColumns[] = {
    {"zdy1_name", &ReceiptHeader::zdy1},
    {"zdy2_name", &ReceiptHeader::zdy2},
    {"zdy3_name", &ReceiptHeader::zdy3},
    {"zdy_no", &ReceiptHeader::zdyNo},
};

// Id 0 stands for no picked customer and is written as NULL, in inserts and updates alike.
QString CompanyValue(int id)
{
    return id != 0 ? QString::number(id) : QStringLiteral("NULL");
}

// With lines the capitals are derived from the total; without lines the text in the input is taken
// as it is.
QString CapitalsFor(const ReceiptSaveInput &input)
{
    return input.withLines ? CapitalsOf(input.totalAmt) : input.cnAmt;
}

// Totals compare by the text they are stored with, so float noise from
// summing never counts as a change.
bool SameNumber(double a, double b)
{
    return SqlNumber(a) == SqlNumber(b);
}

} // namespace

// Rounds by way of the amount text and reads that text back, so the number equals what the text
// shows. If the text cannot be read back, the unrounded value is returned.
double TypedReceiptTotal(const QString &text)
{
    const double value = core::AmountTextValue(text);
    const QString rounded = core::RoundAmountText(value);
    bool ok = false;
    const double back = rounded.toDouble(&ok);
    return ok ? back : value;
}

// Brings the current line to quantity 1 and price total, and leaves it alone if it already is so.
// That keeps an unchanged receipt free of line changes, which PrepareReceiptSave relies on to find
// nothing to send.
void FormSingleLine(core::MemTable &lines, double total)
{
    if (lines.state() == core::MemTable::EditState::Edit || lines.state() == core::MemTable::EditState::Insert)
        lines.post();
    const int row = lines.currentRow();
    const int qty = lines.fieldIndex(u"qty");
    const int price = lines.fieldIndex(u"price");
    // The order of the tests matters: cells are read only once row and columns are known to exist.
    // For a total of 250, a line of 1 at 250 passes, while 2 at 125 is rewritten although the
    // amount is equal.
    const bool same = lines.rowCount() > 0 && row >= 0 && qty >= 0 && price >= 0 && !lines.isNull(row, qty) &&
                      !lines.isNull(row, price) && lines.number(row, qty) == 1 && lines.number(row, price) == total;
    if (same)
        return;
    if (lines.rowCount() == 0)
        lines.append();
    else
        lines.edit();
    lines.setFieldValue(u"qty", 1);
    lines.setFieldValue(u"price", total);
    lines.post();
}

QString CapitalsOf(double totalAmt)
{
    return core::AmountToCN(totalAmt);
}

// Gives an empty text when the number box was left blank or still shows its default. A stored
// receipt also gives none, as a changed number travels in its update list.
QString BillIdToSend(const ReceiptSaveInput &input)
{
    if (input.existing)
        return QString();
    const QString &code = input.header.billCode;
    if (code.isEmpty() || code == QStringView(kDefaultBillCodeText))
        return QString();
    return code;
}

// Columns and values grow side by side and are matched by position, so whatever is added to one
// needs its partner in the other at the same place.
MasterPieces BuildInsertPieces(const ReceiptSaveInput &input)
{
    const ReceiptHeader &h = input.header;
    MasterPieces p;
    p.updateFlag = 1;
    QString &cols = p.columns;
    QString &vals = p.content;
    cols = QStringLiteral("billsource,billdate,op_name,billtype,");
    vals = QStringLiteral("0,") + SqlLiteral(DateText(h.billDate)) + QLatin1Char(',') + SqlLiteral(input.operatorName) +
           QLatin1Char(',') + (input.withLines ? QStringLiteral("0,") : QStringLiteral("1,"));
    // An empty text is left out of both lists: with a phone but no linkman, only phone and its
    // value are added.
    auto addText = [&](const char *column, const QString &text) {
        if (text.isEmpty())
            return;
        cols += QLatin1String(column) + QLatin1Char(',');
        vals += SqlLiteral(text) + QLatin1Char(',');
    };
    for (const TextColumn &c : kUserColumns)
        addText(c.column, h.*c.member);
    cols += QStringLiteral("companyid,");
    vals += CompanyValue(h.companyId) + QLatin1Char(',');
    addText("kh_name", h.customerName);
    for (const TextColumn &c : kPartyColumns)
        addText(c.column, h.*c.member);
    cols += QStringLiteral("totalqty,totalamt,cnamt,");
    // A receipt without lines counts as quantity 1, as in the line FormSingleLine makes.
    vals += SqlNumber(input.withLines ? input.totalQty : 1.0) + QLatin1Char(',') + SqlNumber(input.totalAmt) +
            QLatin1Char(',') + SqlLiteral(CapitalsFor(input)) + QLatin1Char(',');
    const auto boxes = core::AmountBoxes(input.totalAmt, input.currencySign);
    // The fourteen amount boxes close both lists, so the comma is left off after the last one, k =
    // 13.
    for (int k = 0; k < 14; ++k) {
        cols += QLatin1String(core::kAmountBoxColumns[k]);
        vals += SqlLiteral(boxes[k]);
        if (k < 13) {
            cols += QLatin1Char(',');
            vals += QLatin1Char(',');
        }
    }
    return p;
}

// Lists only the fields that differ from the loaded receipt, each as name=value with a comma
// behind it. With no difference the content stays empty and the update flag is 0.
MasterPieces BuildUpdatePieces(const ReceiptSaveInput &input)
{
    const ReceiptHeader &now = input.header;
    const ReceiptHeader &was = input.loaded.header;
    QString text;
    auto compareText = [&](const char *column, const QString &current, const QString &loaded) {
        if (current != loaded)
            text += QLatin1String(column) + QLatin1Char('=') + SqlLiteral(current) + QLatin1Char(',');
    };
    if (DateText(now.billDate) != DateText(was.billDate))
        text += QStringLiteral("billdate=") + SqlLiteral(DateText(now.billDate)) + QLatin1Char(',');
    compareText("billcode", now.billCode, was.billCode);
    for (const TextColumn &c : kUserColumns)
        compareText(c.column, now.*c.member, was.*c.member);
    if (now.companyId != was.companyId)
        text += QStringLiteral("companyid=") + CompanyValue(now.companyId) + QLatin1Char(',');
    // The customer is compared with the name the frame showed, so a receipt
    // whose customer was renamed since keeps its stored name unless the
    // operator changes it.
    compareText("kh_name", now.customerName, was.customerName);
    for (const TextColumn &c : kPartyColumns)
        compareText(c.column, now.*c.member, was.*c.member);
    // Without lines the quantity is not compared or sent.
    if (input.withLines && !SameNumber(input.totalQty, input.loaded.totalQty))
        text += QStringLiteral("totalqty=") + SqlNumber(input.totalQty) + QLatin1Char(',');
    // The boxes spell out the total, so all fourteen are sent again whenever it changes, along
    // with the capitals if the receipt has lines.
    if (!SameNumber(input.totalAmt, input.loaded.totalAmt)) {
        text += QStringLiteral("totalamt=") + SqlNumber(input.totalAmt) + QLatin1Char(',');
        if (input.withLines)
            text += QStringLiteral("cnamt=") + SqlLiteral(CapitalsOf(input.totalAmt)) + QLatin1Char(',');
        const auto boxes = core::AmountBoxes(input.totalAmt, input.currencySign);
        for (int k = 0; k < 14; ++k)
            text += QLatin1String(core::kAmountBoxColumns[k]) + QLatin1Char('=') + SqlLiteral(boxes[k]) +
                    QLatin1Char(',');
    }
    // Here the capitals are a field of their own and can change while the total stays the same.
    if (!input.withLines)
        compareText("cnamt", input.cnAmt, input.loaded.cnAmt);
    // Drops the comma behind the last entry.
    if (!text.isEmpty())
        text.chop(1);
    MasterPieces p;
    p.content = text;
    p.updateFlag = text.isEmpty() ? 0 : 2;
    return p;
}

MasterPieces BuildMasterPieces(const ReceiptSaveInput &input)
{
    return input.existing ? BuildUpdatePieces(input) : BuildInsertPieces(input);
}

PreparedReceiptSave PrepareReceiptSave(const ReceiptSaveInput &input, core::MemTable &lines)
{
    PreparedReceiptSave save;
    save.existing = input.existing;
    save.failureText = input.passFlag == 1 ? QStringLiteral("审核失败！") : QStringLiteral("保存失败！");
    // Must come before hasChanges and the encoder, so that a line still being edited is included.
    if (lines.state() == core::MemTable::EditState::Edit || lines.state() == core::MemTable::EditState::Insert)
        lines.post();
    const MasterPieces master = BuildMasterPieces(input);
    // Ends without a body, so a caller has to look at nothingToSend before sending. A passFlag
    // other than 0 goes on even if nothing was edited, because the request then carries more than
    // field changes.
    if (input.existing && master.content.isEmpty() && !lines.hasChanges() && input.passFlag == 0) {
        save.nothingToSend = true;
        return save;
    }
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("modalflag"), QStringLiteral("1"))
        .addString(QStringLiteral("billflag"), input.withLines ? QStringLiteral("0") : QStringLiteral("1"))
        .addString(QStringLiteral("updateflag"), QString::number(master.updateFlag));
    // A batch bill names its tbid as text, as the batch save always has.
    if (input.batchBill)
        body.addString(QStringLiteral("tbid"), QStringLiteral("0"));
    else
        body.addNumber(QStringLiteral("tbid"), input.existing ? input.saleId : 0);
    body.addString(QStringLiteral("masterpk"), QStringLiteral("saleid"))
        .addString(QStringLiteral("masterfldname"), master.columns)
        .addString(QStringLiteral("masterfldcontent"), master.content)
        .addNumber(QStringLiteral("passflag"), input.passFlag)
        .addString(QStringLiteral("tbcnt"), QStringLiteral("1"))
        .addString(QStringLiteral("picfilecnt"), QStringLiteral("0"))
        .addString(QStringLiteral("billid"), BillIdToSend(input));
    // One encoder per request: its running numbers start at 0 and are
    // nobody else's.
    core::DetailChangeSet changes;
    changes.AddDeltaToJson(lines, body, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    // The counts are copied out before ResetDeltaCounters clears them in the encoder.
    save.insertCount = changes.InsertCount();
    save.editCount = changes.UpdateCount();
    save.deleteCount = changes.DeleteCount();
    changes.ResetDeltaCounters();
    save.body = body.toBytes();
    return save;
}

// Expects a save whose body was built. The last argument is true for a new receipt.
ReceiptSaveOutcome SendReceiptSave(core::HttpClient &client, const PreparedReceiptSave &save)
{
    return core::PostReceiptSave(client, save.body, save.failureText, !save.existing);
}

} // namespace bills
