/*
 * Compares exact results for three jobs: building the conditions of the product queries, handing
 * picked products over to receipt lines, and writing a receipt as clipboard text. The hand-over
 * tests work on in-memory tables: products and lines are loaded, a current line is chosen where it
 * matters, and the hand-over then edits the lines table in place. The current line must be set
 * after loading and before the call, because new lines are placed relative to it unless they go at
 * the end. A product whose code is already on the bill raises that line's quantity instead of
 * adding a line.
 */
#include "LineTables.h"

#include "bills/GoodsLines.h"
#include "bills/ReceiptClipboardText.h"
#include "core/ClientSession.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>

using namespace billstest;

namespace
{

// The product list as the goods view sends it (the columns a line takes).
void LoadGoods(core::MemTable &goods, const QList<std::tuple<int, QString, double>> &products)
{
    using core::FieldKind;
    QList<core::FieldDef> f = {Column("goodsid", FieldKind::Int32), Column("tablecode", FieldKind::WideText),
                               Column("name", FieldKind::WideText), Column("price", FieldKind::Double)};
    // These columns are all created as text, pdays included. Apart from unit_name and barcode they
    // stay unset, but they still have to exist on both sides of a hand-over.
    for (const char *c : {"goodsmodal", "texture_name", "parea_name", "unit_name", "brand_name", "color_name",
                          "barcode", "pdays", "suserdef1", "suserdef2", "suserdef3", "suserdef4", "suserdef5",
                          "suserdef6"})
        f.append(Column(QString::fromLatin1(c), FieldKind::WideText));
    goods.create(f);
    for (const auto &[id, code, price] : products) {
        goods.append();
        goods.setFieldValue(u"goodsid", id);
        goods.setFieldValue(u"tablecode", code);
        goods.setFieldValue(u"name", QString(QStringLiteral("品") + code));
        goods.setFieldValue(u"price", price);
        goods.setFieldValue(u"unit_name", QStringLiteral("个"));
        // The barcode is 69 followed by the product id, so product 7 gets 697.
        goods.setFieldValue(u"barcode", QString(QStringLiteral("69") + QString::number(id)));
        goods.post();
    }
    goods.acceptChanges();
}

// Receipt lines with every column a product hands over.
void LoadBillLines(core::MemTable &lines, const QList<std::tuple<QString, double, double>> &rows)
{
    using core::FieldKind;
    QList<core::FieldDef> f = LineColumns();
    // Same names as in LoadGoods: a new line needs the matching columns in the lines table, and a
    // missing goodsmodal is enough to make the hand-over fail.
    for (const char *c : {"goodsmodal", "texture_name", "parea_name", "unit_name", "brand_name", "color_name",
                          "barcode", "pdays", "suserdef1", "suserdef2", "suserdef3", "suserdef4", "suserdef5",
                          "suserdef6"})
        f.append(Column(QString::fromLatin1(c), FieldKind::WideText));
    lines.create(f);
    int id = 1;
    for (const auto &[code, qty, price] : rows) {
        lines.append();
        lines.setFieldValue(u"saledetailid", id++);
        lines.setFieldValue(u"tablecode", code);
        lines.setFieldValue(u"qty", qty);
        lines.setFieldValue(u"price", price);
        lines.post();
    }
    // Makes the loaded rows the unchanged baseline, so that changeCount() afterwards counts what
    // the hand-over did and not the loading.
    lines.acceptChanges();
}

// "code qty price" of every line, in table order.
QStringList Shape(const core::MemTable &lines)
{
    // Whole numbers appear without decimals: code A with quantity 3 and price 7 gives "A 3 7".
    QStringList out;
    for (int r = 0; r < lines.rowCount(); ++r)
        out << TextOf(lines, r, u"tablecode") + QLatin1Char(' ') + TextOf(lines, r, u"qty") + QLatin1Char(' ') +
                   TextOf(lines, r, u"price");
    return out;
}

} // namespace

TEST(GoodsPickerWhere, ConditionsOfEveryStep)
{
    // Compared character by character, so the leading space and the doubled spaces matter. The
    // typed text is looked for in seven columns, which is where the count of seven further down
    // comes from.
    const QString search = QStringLiteral(
        " (a.tablecode like '%ab%' or  (a.name like '%ab%' or a.namecode like '%ab%') or a.goodsmodal like '%ab%'  or"
        " a.providerno like '%ab%' or a.barcode like '%ab%' or a.remark like '%ab%')");
    struct Case
    {
        const char *step;
        QString base;
        // Empty stands for the root and adds no levelcode term. A code becomes a prefix match:
        // 0102 gives like '0102%', which also takes in deeper codes such as 010203.
        QString level;
        QString where;
    } cases[] = {
        {"open, root", QStringLiteral("1=1"), QString(), QStringLiteral("1=1 and a.useflag=0")},
        {"tree click on 0102", QStringLiteral("1=1"), QStringLiteral("0102"),
         QStringLiteral("1=1 and a.levelcode like '0102%' and a.useflag=0")},
        {"empty search, root", bills::GoodsSearchCondition(QString()), QString(),
         QStringLiteral(" 1=1 and a.useflag=0")},
        {"search ab in 0102", bills::GoodsSearchCondition(QStringLiteral("ab")), QStringLiteral("0102"),
         search + QStringLiteral(" and a.levelcode like '0102%' and a.useflag=0")},
        {"level code with a quote", QStringLiteral("1=1"), QStringLiteral("01'"),
         QStringLiteral("1=1 and a.levelcode like '01''%' and a.useflag=0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bills::GoodsWhere(c.base, c.level), c.where) << c.step;
    // The typed text is neither trimmed nor unquoted: every term doubles the quote.
    const QString quoted = bills::GoodsSearchCondition(QStringLiteral(" o'k"));
    // The leading space survives between the percent signs, so " o'k" is searched as "% o''k%" in
    // all seven terms.
    EXPECT_EQ(quoted.count(QStringLiteral("% o''k%")), 7);
    // In o''k the first quote is followed by another quote, not by k, so this would find just a
    // quote that was left single.
    EXPECT_FALSE(quoted.contains(QStringLiteral("o'k")));
}

TEST(GoodsPickerWhere, ScanAndHistoryConditions)
{
    // A scan has to equal the whole code or the whole barcode; there is no partial match as in the
    // typed search. The quote is doubled in both places.
    EXPECT_EQ(bills::ScanWhere(QStringLiteral("69'1")),
              QStringLiteral(" (a.tablecode='69''1' or a.barcode='69''1') and a.useflag=0"));
    // With false the history is limited to the given company. With true, as in the next check, the
    // company term is left out even though 12 is passed.
    EXPECT_EQ(bills::PriceHistoryCondition(false, 12, QStringLiteral("A01")),
              QStringLiteral(" 1=1 and b.companyid=12 and a.tablecode='A01'"));
    EXPECT_EQ(bills::PriceHistoryCondition(true, 12, QStringLiteral("A'01")),
              QStringLiteral(" 1=1 and a.tablecode='A''01'"));
    // Company 0 does not mean all companies: the term stays in the condition as companyid=0.
    EXPECT_EQ(bills::PriceHistoryCondition(false, 0, QStringLiteral("A01")),
              QStringLiteral(" 1=1 and b.companyid=0 and a.tablecode='A01'"));
}

TEST(GoodsHandOver, CheckedProductsBecomeLines)
{
    // Products are handed over from the last checked to the first, and a new line goes before the
    // current one and becomes current itself. That restores the check order: with P and Q on the
    // bill and Q current, B goes in at row 1, then A goes in before B, giving P, A, B, Q with the
    // cursor on row 1.
    struct Case
    {
        const char *name;
        QList<std::tuple<QString, double, double>> before;
        QList<int> checked; // rows of the product list A(10) B(20) C(30) x(40)
        int current;        // the bill's current line; -1 none
        QStringList after;
        int currentAfter;
    } cases[] = {
        {"empty bill, three new products keep the check order", {}, {0, 1, 2}, -1,
         {"A 1 10", "B 1 20", "C 1 30"}, 0},
        {"new products go before the current line", {{"P", 1, 5}, {"Q", 1, 6}}, {0, 1}, 1,
         {"P 1 5", "A 1 10", "B 1 20", "Q 1 6"}, 1},
        {"a product on the bill gets one more at its line's price", {{"A", 2, 7}}, {0}, 0, {"A 3 7"}, 0},
        {"the code matches whatever its letter case", {{"X", 1, 8}}, {3}, 0, {"X 2 8"}, 0},
        // x is handed first (the last checked): it merges into X at row 0 and
        // the cursor moves there, so A lands before X, not before Q.
        {"a merge moves the cursor for the inserts that follow", {{"X", 2, 8}, {"Q", 1, 6}}, {0, 3}, 1,
         {"A 1 10", "X 3 8", "Q 1 6"}, 0},
    };
    for (const Case &c : cases) {
        core::MemTable goods, lines;
        // The lower-case x is there to meet a line coded X. Its list price of 40 must not show up
        // in the results, because a merge keeps the line's own price of 8.
        LoadGoods(goods, {{1, "A", 10}, {2, "B", 20}, {3, "C", 30}, {4, "x", 40}});
        LoadBillLines(lines, c.before);
        // The empty bill passes -1, since it has no row that could be made current.
        if (c.current >= 0)
            lines.setCurrentRow(c.current);
        const bills::HandOverResult r = bills::AppendGoodsToLines(lines, goods, c.checked);
        EXPECT_TRUE(r.error.isEmpty()) << c.name << r.error.toStdString();
        EXPECT_EQ(Shape(lines), c.after) << c.name;
        EXPECT_EQ(lines.currentRow(), c.currentAfter) << c.name;
        // The result lists product rows in the order they were handled, so checking {0, 3} reports
        // {3, 0}.
        QList<int> reversed(c.checked.rbegin(), c.checked.rend());
        EXPECT_EQ(r.handed, reversed) << c.name;
    }
}

TEST(GoodsHandOver, ANewLineCarriesTheProductsColumns)
{
    core::MemTable goods, lines;
    LoadGoods(goods, {{7, "K9", 12.5}});
    LoadBillLines(lines, {});
    // The 0 is the row in the product list, not the product id, which is 7 here.
    ASSERT_TRUE(bills::AppendGoodsToLines(lines, goods, {0}).error.isEmpty());
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(TextOf(lines, 0, u"goodsid"), "7");
    EXPECT_EQ(TextOf(lines, 0, u"name"), QStringLiteral("品K9"));
    EXPECT_EQ(TextOf(lines, 0, u"unit_name"), QStringLiteral("个"));
    EXPECT_EQ(TextOf(lines, 0, u"barcode"), "697");
    EXPECT_EQ(lines.number(0, lines.fieldIndex(u"price")), 12.5);
    // The new line counts as one change, however many of its fields were filled.
    EXPECT_EQ(lines.changeCount(), 1);
}

TEST(GoodsHandOver, AFailureStopsWithTheRestStillChecked)
{
    core::MemTable goods, lines;
    LoadGoods(goods, {{1, "A", 10}, {2, "B", 20}, {3, "C", 30}});
    // Lines without the model column: a merge still works, a new line cannot be made.
    QList<core::FieldDef> f = LineColumns();
    lines.create(f);
    lines.append();
    // Lower-case c matches product C, so that product merges and never needs the missing column.
    lines.setFieldValue(u"tablecode", QStringLiteral("c"));
    lines.setFieldValue(u"qty", 1);
    lines.post();
    // Row 2 is handled first and merges, raising the quantity from 1 to 2. Row 1 needs a new line
    // and ends the run with the error.
    const bills::HandOverResult r = bills::AppendGoodsToLines(lines, goods, {0, 1, 2});
    EXPECT_EQ(r.error, QStringLiteral("操作失败：字段goodsmodal不存在！\r\n"));
    // C merged first; B failed and stays checked with A.
    EXPECT_EQ(r.handed, QList<int>{2});
    // No half-filled line for B may remain, and the table must be back in Browse so that the user
    // can go on editing the bill.
    ASSERT_EQ(lines.rowCount(), 1);
    EXPECT_EQ(lines.number(0, lines.fieldIndex(u"qty")), 2);
    EXPECT_EQ(lines.state(), core::MemTable::EditState::Browse);
}

TEST(GoodsHandOver, ScanAppendsAtTheEnd)
{
    core::MemTable goods, lines;
    LoadGoods(goods, {{1, "A", 10}});
    LoadBillLines(lines, {{"P", 1, 5}, {"Q", 1, 6}});
    // With the cursor on P, an insert before the current line would put A at the top. The expected
    // order shows that AtEnd ignores the cursor.
    lines.setCurrentRow(0);
    EXPECT_TRUE(bills::AddGoodsToLines(lines, goods, 0, 1, bills::NewLinePlace::AtEnd).isEmpty());
    // Scanning the same product again raises the quantity of the line the first scan made, so A
    // ends as one line with quantity 2.
    EXPECT_TRUE(bills::AddGoodsToLines(lines, goods, 0, 1, bills::NewLinePlace::AtEnd).isEmpty());
    EXPECT_EQ(Shape(lines), (QStringList{"P 1 5", "Q 1 6", "A 2 10"}));
}

TEST(ReceiptClipboard, TwoLinesGiveTheExactText)
{
    // The payee block draws on two sources: company name, phone and address come from the session,
    // the person's name from the parts below.
    testsupport::ScopedSession session;
    session->reg_name = QStringLiteral("演示公司");
    session->reg_tel = QStringLiteral("010-1");
    session->reg_adr = QStringLiteral("北京");
    core::MemTable lines;
    QList<core::FieldDef> f = LineColumns();
    f.append(Column("goodsmodal", core::FieldKind::WideText));
    f.append(Column("unit_name", core::FieldKind::WideText));
    lines.create(f);
    struct L
    {
        // The second row has an empty model. Its separating spaces stay in the text, which is why
        // two spaces stand before the X there.
        const char16_t *name, *model, *unit;
        double qty, amt;
    } rows[] = {{u"甲", u"A1", u"个", 2, 20}, {u"乙", u"", u"件", 1, 5.5}};
    for (const L &l : rows) {
        lines.append();
        lines.setFieldValue(u"name", QString::fromUtf16(l.name));
        lines.setFieldValue(u"goodsmodal", QString::fromUtf16(l.model));
        lines.setFieldValue(u"unit_name", QString::fromUtf16(l.unit));
        lines.setFieldValue(u"qty", l.qty);
        // No price is set: the text prints amt as it stands, and the total of 25.50 is 20 plus
        // 5.5.
        lines.setFieldValue(u"amt", l.amt);
        lines.post();
    }
    bills::ReceiptClipboardParts parts;
    parts.payeeName = QStringLiteral("张三");
    parts.customerName = QStringLiteral("客户甲");
    parts.linkman = QStringLiteral("王经理");
    parts.phone = QStringLiteral("123");
    parts.address = QStringLiteral("上海");
    parts.remark = QStringLiteral("无");
    // None of the other parts set here carries an amount, so the total reaches the final text
    // through this block.
    parts.itemsBlock = bills::LinesClipboardBlock(lines);
    const QString dashes(50, QLatin1Char('-')), stars(50, QLatin1Char('*'));
    // The payee labels end in a plain colon and the payer labels in a full-width one. Amounts have
    // two decimals, quantities do not, and no line break follows the last row of dashes.
    const QString expected = dashes + "\r\n" + stars + "\r\n" + QStringLiteral("【收款单位】:演示公司\r\n") +
                             QStringLiteral("【收款人姓名】:张三\r\n") + QStringLiteral("【收款人电话】:010-1\r\n") +
                             QStringLiteral("【收款人地址】:北京\r\n") + stars + "\r\n" +
                             QStringLiteral("【付款单位】：客户甲\r\n") + QStringLiteral("【付款人姓名】：王经理\r\n") +
                             QStringLiteral("【付款人电话】：123\r\n") + QStringLiteral("【付款人地址】：上海\r\n") +
                             stars + "\r\n" + QStringLiteral("【收款明细】：\r\n{\r\n") +
                             QStringLiteral("      #1、甲 A1 X 2个 ￥20.00;\r\n") +
                             QStringLiteral("      #2、乙  X 1件 ￥5.50;\r\n") + "}\r\n" + stars + "\r\n\r\n" +
                             QStringLiteral("【收款金额】：￥25.50\r\n\r\n") + stars + "\r\n\r\n" +
                             QStringLiteral("【备注】：无\r\n\r\n") + stars + "\r\n" + dashes;
    EXPECT_EQ(bills::ReceiptClipboardText(parts), expected);
}
