/*
 * Derives a receipt line's amount and its digit boxes from quantity and price, and totals and
 * checks the lines for a save. Once installed as the before-post hook, the rule writes into the
 * current row, so amount and boxes change in the same post as the quantity or price. Totals and
 * checks only read the table; they share NumberAt with the rule, so blank cells count the same
 * everywhere.
 */
#include "core/ReceiptLineRule.h"

#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/MemTable.h"

namespace core
{

namespace
{

// A cell as a number: null and empty text count as 0.
double NumberAt(const MemTable &table, int row, int col)
{
    // A negative index, as for a column the table lacks, also counts as 0, so callers pass
    // fieldIndex results unchecked.
    if (col < 0 || row < 0 || table.isNull(row, col))
        return 0;
    if (IsTextKind(table.field(col).kind)) {
        bool ok = false;
        // Text that is not a number gives 0 as well: " 12.5 " reads as 12.5, "abc" as 0.
        const double value = table.text(row, col).trimmed().toDouble(&ok);
        return ok ? value : 0;
    }
    return table.number(row, col);
}

} // namespace

std::array<QString, 14> AmountBoxes(double amount, const QString &currencySign)
{
    std::array<QString, 14> boxes;
    for (int k = 0; k < 14; ++k)
        boxes[k] = AmountDigitWithSign(k, amount, currencySign);
    return boxes;
}

double LineAmount(double qty, double price, int decimals)
{
    // Going through the rounded text drops binary residue: 3 x 0.1 is 0.30000000000000004 as a
    // double and comes back as 0.3 with two decimals.
    const double amount = RoundAmountText(qty * price, decimals).toDouble();
    return amount == 0 ? 0.0 : amount; // no -0 in the boxes
}

void ApplyLineAmountRule(MemTable &lines, int decimals, const QString &currencySign)
{
    const int row = lines.currentRow();
    const double qty = NumberAt(lines, row, lines.fieldIndex(u"qty"));
    const double price = NumberAt(lines, row, lines.fieldIndex(u"price"));
    const double amt = LineAmount(qty, price, decimals);
    lines.setFieldValue(u"amt", amt);
    // The boxes are made from the amount read back from the row, so they show what the column
    // holds; this must follow the write to amt.
    const double stored = NumberAt(lines, row, lines.fieldIndex(u"amt"));
    const auto boxes = AmountBoxes(stored, currencySign);
    for (int k = 0; k < 14; ++k) {
        const int col = lines.fieldIndex(QString::fromLatin1(kAmountBoxColumns[k]));
        if (col >= 0)
            lines.setValue(col, boxes[k]);
    }
}

void ApplyLineAmountRule(MemTable &lines)
{
    ApplyLineAmountRule(lines, Session().point_amt, Session().amtunit);
}

void InstallLineAmountRule(MemTable &lines)
{
    // The hook works on the table it is handed and captures nothing, so it keeps no reference to
    // `lines`.
    lines.setBeforePost([](MemTable &table) {
        ApplyLineAmountRule(table);
        return true;
    });
}

BillTotals SumBillLines(const MemTable &lines)
{
    BillTotals totals;
    const int qty = lines.fieldIndex(u"qty");
    const int amt = lines.fieldIndex(u"amt");
    for (int row = 0; row < lines.rowCount(); ++row) {
        totals.qty += NumberAt(lines, row, qty);
        totals.amt += NumberAt(lines, row, amt);
    }
    return totals;
}

QString FindEmptyProductLine(const QString &label, const MemTable &lines)
{
    const int goods = lines.fieldIndex(u"goodsid");
    if (goods < 0)
        return QString();
    const int name = lines.fieldIndex(u"name");
    for (int row = 0; row < lines.rowCount(); ++row) {
        // In a text column a goodsid that is not a number also means no product, since NumberAt
        // gives 0 for it.
        const bool noProduct = lines.isNull(row, goods) || lines.text(row, goods).trimmed().isEmpty() ||
                               NumberAt(lines, row, goods) == 0;
        // Without a name column, goodsid alone decides.
        const bool noName = name < 0 || lines.text(row, name).trimmed().isEmpty();
        if (noProduct && noName)
            return label + QStringLiteral("：第(") + QString::number(row + 1) + QStringLiteral(")行为空，请删除！");
    }
    return QString();
}

QString CheckBillAmounts(const MemTable &lines, double totalAmt)
{
    const int amt = lines.fieldIndex(u"amt");
    // A table without an amt column skips the line checks, but the total is still checked.
    for (int row = 0; amt >= 0 && row < lines.rowCount(); ++row) {
        const QString refusal = CheckReceiptAmount(
            NumberAt(lines, row, amt), QStringLiteral("产品明细第(%1)行金额").arg(row + 1));
        if (!refusal.isEmpty())
            return refusal;
    }
    return CheckReceiptAmount(totalAmt, QStringLiteral("合计金额"));
}

} // namespace core
