#pragma once

#include <QString>

#include <array>

namespace core
{

class MemTable;

// The fourteen box texts of an amount (f1 .. qy1), with the currency sign
// placed left of the highest digit.
std::array<QString, 14> AmountBoxes(double amount, const QString &currencySign);

// The line amount of a quantity and a price: their product rounded to the
// amount decimals (-1 unrounded, anything outside -1..6 as 2), read back from
// its shortest text. Quantity and price themselves are never rounded.
double LineAmount(double qty, double price, int decimals);

// The rule that runs before every post of a receipt line, on the row being
// posted: amt from qty x price (an empty value counts as 0), then the amount
// boxes from amt. Columns the table does not have are left out.
void ApplyLineAmountRule(core::MemTable &lines, int decimals, const QString &currencySign);
// The same with the account set's point_amt and amtunit, read at each post.
void ApplyLineAmountRule(core::MemTable &lines);
// Makes the rule the table's before-post hook.
void InstallLineAmountRule(core::MemTable &lines);

// The bill totals: qty and amt summed over the rows the table shows (deleted
// rows are not shown), each value as a number, an empty value as 0, unrounded.
struct BillTotals
{
    double qty = 0;
    double amt = 0;
};
BillTotals SumBillLines(const core::MemTable &lines);

// The empty-line check of the save: the first shown row without a product
// (goodsid empty or 0) and without a product name gives
// label + "：第(" + row from 1 + ")行为空，请删除！"; empty text when every row
// names a product.
QString FindEmptyProductLine(const QString &label, const core::MemTable &lines);

// The amount limit of the save: the first shown line whose amount cannot
// stand on a receipt ("产品明细第(n)行金额" + the refusal), then the total
// ("合计金额" + the refusal); empty when both may.
QString CheckBillAmounts(const core::MemTable &lines, double totalAmt);

} // namespace core
