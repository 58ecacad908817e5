/*
 * Finds products and puts them on the lines of a bill, and reads earlier prices of a product. The
 * condition builders only make where text, which the product view or the price report then
 * receives. Each product is added through one routine that either raises the quantity of a line
 * with the same code or fills a new line, and an error text comes back in place of an exception,
 * empty meaning success. A failed line is cancelled, so the table is not left in a half-finished
 * edit.
 */
#include "bills/GoodsLines.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/SqlText.h"
#include "core/ServerRequest.h"

namespace bills
{

namespace
{

// The product columns a new line takes as text, in the order they are written.
const char16_t *const kTextColumnsBeforeQty[] = {u"tablecode",  u"name",      u"goodsmodal", u"texture_name",
                                                 u"parea_name", u"unit_name", u"brand_name", u"color_name"};
const char16_t *const kTextColumnsAfterPrice[] = {u"barcode",   u"pdays",     u"suserdef1", u"suserdef2",
                                                  u"suserdef3", u"suserdef4", u"suserdef5", u"suserdef6"};

QString MissingColumn(QStringView name)
{
    return QStringLiteral("字段") + name.toString() + QStringLiteral("不存在");
}

// One value into the line being edited; false (with the reason) when the
// line has no such column or refuses the value.
bool SetLineValue(core::MemTable &lines, QStringView column, const QVariant &value, QString &error)
{
    const int col = lines.fieldIndex(column);
    if (col < 0) {
        error = MissingColumn(column);
        return false;
    }
    if (!lines.setValue(col, value)) {
        error = QStringLiteral("字段") + column.toString() + QStringLiteral("的值无效");
        return false;
    }
    return true;
}

// The product's column as text; null stays null (a number column of the
// bill takes no empty text).
QVariant ProductText(const core::MemTable &goods, int row, QStringView column)
{
    const int col = goods.fieldIndex(column);
    if (col < 0 || goods.isNull(row, col))
        return QVariant();
    return goods.text(row, col);
}

// Stops at the first column that fails and leaves the line partly filled; the caller has to cancel
// it. Columns missing from the product give null, but a column missing from the bill is an error.
bool FillNewLine(core::MemTable &lines, const core::MemTable &goods, int row, double qty, QString &error)
{
    const int goodsId = goods.fieldIndex(u"goodsid");
    if (!SetLineValue(lines, u"goodsid", goodsId < 0 ? QVariant() : QVariant(goods.integer(row, goodsId)), error))
        return false;
    for (const char16_t *column : kTextColumnsBeforeQty)
        if (!SetLineValue(lines, column, ProductText(goods, row, column), error))
            return false;
    if (!SetLineValue(lines, u"qty", qty, error))
        return false;
    const int price = goods.fieldIndex(u"price");
    // A product list without a price column gives a price of 0, not null.
    if (!SetLineValue(lines, u"price", price < 0 ? 0.0 : goods.number(row, price), error))
        return false;
    for (const char16_t *column : kTextColumnsAfterPrice)
        if (!SetLineValue(lines, column, ProductText(goods, row, column), error))
            return false;
    return true;
}

} // namespace

// Matches the typed text anywhere in the searched columns: A1 becomes like '%A1%' in each of them.
// The outer brackets hold the or chain together, so that conditions added later with and apply to
// the whole of it.
QString GoodsSearchCondition(const QString &typedText)
{
    const QString t = core::EscapeSqlText(typedText);
    if (t.isEmpty())
        return QStringLiteral(" 1=1");
    return QStringLiteral(" (a.tablecode like '%") + t + QStringLiteral("%' or ") +
           QStringLiteral(" (a.name like '%") + t + QStringLiteral("%' or a.namecode like '%") + t +
           QStringLiteral("%') or") + QStringLiteral(" a.goodsmodal like '%") + t + QStringLiteral("%'  or") +
           QStringLiteral(" a.providerno like '%") + t + QStringLiteral("%' or") +
           QStringLiteral(" a.barcode like '%") + t + QStringLiteral("%' or") + QStringLiteral(" a.remark like '%") +
           t + QStringLiteral("%')");
}

QString GoodsWhere(const QString &baseCondition, const QString &levelCode)
{
    QString where = baseCondition;
    // Level codes are matched by prefix, so a category brings in those below it: 01 also finds
    // 0102. An empty code adds no limit.
    if (!levelCode.isEmpty())
        where += QStringLiteral(" and a.levelcode like '") + core::EscapeSqlText(levelCode) + QStringLiteral("%'");
    return where + QStringLiteral(" and a.useflag=0");
}

// Compares whole values, unlike the search above, since a scanned code should name one product and
// not everything that contains it.
QString ScanWhere(const QString &typedCode)
{
    const QString t = core::EscapeSqlText(typedCode);
    return QStringLiteral(" (a.tablecode='") + t + QStringLiteral("' or a.barcode='") + t +
           QStringLiteral("') and a.useflag=0");
}

QString FindGoodsByCode(core::HttpClient &client, const QString &typedCode, core::MemTable &found)
{
    // One product's code may equal another's barcode; the order makes the lowest goodsid win, so
    // the same scan gives the same product.
    core::PostGetPackData(found, client, 0, QStringLiteral("v_aa_goodslist a"), QStringLiteral("top 1 *"),
                          QStringLiteral("goodsid asc"), 1, ScanWhere(typedCode));
    if (!found.isOpen() || found.rowCount() == 0)
        return QStringLiteral("该编号/条码的产品不存在，请在产品目录增加！");
    return QString();
}

QString AddGoodsToLines(core::MemTable &lines, const core::MemTable &goods, int row, double qty,
                        NewLinePlace place)
{
    if (!lines.isOpen())
        return QStringLiteral("明细表未打开");
    // The steps below move the current row and start an edit of their own, so a pending edit has
    // to be stored first. If that is refused, nothing is added.
    if (lines.state() != core::MemTable::EditState::Browse && !lines.post())
        return QStringLiteral("当前行未能保存");
    const int lineCode = lines.fieldIndex(u"tablecode");
    if (lineCode < 0)
        return MissingColumn(u"tablecode");
    const int goodsCode = goods.fieldIndex(u"tablecode");
    const QString code = goodsCode < 0 ? QString() : goods.text(row, goodsCode);
    QString error;
    for (int r = 0; r < lines.rowCount(); ++r) {
        // Case is ignored, so a1 and A1 count as the same product and share one line.
        if (lines.text(r, lineCode).compare(code, Qt::CaseInsensitive) != 0)
            continue;
        // The same product: one more of it on its line, at its own price.
        lines.setCurrentRow(r);
        lines.edit();
        const int qtyCol = lines.fieldIndex(u"qty");
        // A line with 2 and an added quantity of 1 becomes 3; the other columns are not written.
        if (!SetLineValue(lines, u"qty", (qtyCol < 0 ? 0.0 : lines.number(r, qtyCol)) + qty, error) ||
            !lines.post()) {
            // Puts the old quantity back. The error text is still empty when it was the post that
            // failed, hence the general message.
            lines.cancel();
            return error.isEmpty() ? QStringLiteral("当前行未能保存") : error;
        }
        return QString();
    }
    if (place == NewLinePlace::AtEnd) {
        lines.last();
        lines.append();
    } else {
        // Goes in before the current line, which the loop above has not moved when no line
        // matched.
        lines.insert();
    }
    if (!FillNewLine(lines, goods, row, qty, error) || !lines.post()) {
        lines.cancel();
        return error.isEmpty() ? QStringLiteral("当前行未能保存") : error;
    }
    return QString();
}

HandOverResult AppendGoodsToLines(core::MemTable &lines, const core::MemTable &goods, const QList<int> &checkedRows)
{
    HandOverResult result;
    // Runs from last to first because each new line goes in before the current one: for rows 2, 5
    // and 7, product 7 is added first, then 5 before it, then 2, which leaves them in list order.
    for (qsizetype i = checkedRows.size() - 1; i >= 0; --i) {
        const int row = checkedRows.at(i);
        if (row >= 0 && row < goods.rowCount()) {
            const QString error = AddGoodsToLines(lines, goods, row, 1, NewLinePlace::BeforeCurrent);
            if (!error.isEmpty()) {
                result.error = QStringLiteral("操作失败：") + error + QStringLiteral("！\r\n");
                // Rows handed over before the failure stay in the result and their lines stay in
                // the bill; the failing row is not listed, so the caller can tell which ones are
                // still to do.
                return result;
            }
        }
        // A row that is no product of the list is only unchecked.
        result.handed.append(row);
    }
    return result;
}

// Customer 12 and code A1 give " 1=1 and b.companyid=12 and a.tablecode='A1'"; for all customers
// the middle part is left out. The leading 1=1 lets each further part begin with and.
QString PriceHistoryCondition(bool allCustomers, int customerId, const QString &productCode)
{
    QString condition = QStringLiteral(" 1=1");
    if (!allCustomers)
        condition += QStringLiteral(" and b.companyid=") + QString::number(customerId);
    return condition + QStringLiteral(" and a.tablecode='") + core::EscapeSqlText(productCode) +
           QStringLiteral("'");
}

void LoadPriceHistory(core::MemTable &target, core::HttpClient &client, const QString &condition)
{
    // Newest bills come first, then by product code. The sort uses the same a and b prefixes as
    // the condition, so the two must be changed together.
    core::PostReport(target, client, 0, 0, 0, QString(), QString(), condition, QString(), QString(),
                     QStringLiteral("b.billdate desc,a.tablecode asc"));
}

} // namespace bills
