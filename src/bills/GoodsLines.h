#pragma once

#include <QList>
#include <QStringList>
#include <QString>

namespace core
{
class HttpClient;
class MemTable;
} // namespace core

namespace bills
{

// How products become lines of a bill: the goods picker and the barcode scan
// find products in the goods view and hand them to the bill's detail table,
// whose own posting rule (line amount) runs on every post. No widget here.

// --- The goods picker's where texts --------------------------------------------

// The base condition of "查询": " 1=1" for an empty box, else the typed text
// (quotes doubled, not trimmed) in a LIKE term of every searchable column.
QString GoodsSearchCondition(const QString &typedText);
// The where text sent: the base condition, the category filter of a node
// below the root (empty level code: none), products in use only.
QString GoodsWhere(const QString &baseCondition, const QString &levelCode);

// --- The barcode scan ------------------------------------------------------------

// " (a.tablecode='t' or a.barcode='t') and a.useflag=0" with t the typed code.
QString ScanWhere(const QString &typedCode);
// Reads the first product in use (goodsid order) whose code or barcode is
// the typed code into `found`; empty text when there is one, else the
// message (a failed request reads as not found). Any thread.
QString FindGoodsByCode(core::HttpClient &client, const QString &typedCode, core::MemTable &found);

// --- Products into lines -----------------------------------------------------------

// Where a product that is not on the bill yet goes.
enum class NewLinePlace { BeforeCurrent, AtEnd };

// Adds `qty` of the product in row `row` of `goods` to the bill: a line with
// the same product code (letter case ignored) gets its quantity raised (its
// price stays) and becomes the current line; otherwise a new line with the
// product's columns, the quantity and the product's price is inserted before
// the current line or appended. Empty text on success, else why it failed (a
// column the bill lacks); the bill is then left as the failure found it.
QString AddGoodsToLines(core::MemTable &lines, const core::MemTable &goods, int row, double qty,
                        NewLinePlace place);

// The picker's hand-over of the checked products, given as rows of the list
// table in grid order. They are handed from the last to the first, one each.
// `handed` holds the rows handed over (to be unchecked); on a failure the
// walk stops there and `error` is "操作失败：" + reason + "！\r\n".
struct HandOverResult
{
    QString error;
    QList<int> handed;
};
HandOverResult AppendGoodsToLines(core::MemTable &lines, const core::MemTable &goods, const QList<int> &checkedRows);

// --- The price history --------------------------------------------------------------

// condition1 of the history: " 1=1" [+ " and b.companyid=" + id] + " and a.tablecode='" + code + "'".
QString PriceHistoryCondition(bool allCustomers, int customerId, const QString &productCode);
// The report read of the history into `target` (newest bill first). Any thread.
void LoadPriceHistory(core::MemTable &target, core::HttpClient &client, const QString &condition);

} // namespace bills
