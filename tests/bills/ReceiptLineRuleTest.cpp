// The line amount rule, the amount boxes, the totals and the empty-line check.

#include "LineTables.h"

#include "core/ReceiptLineRule.h"
#include "core/ClientSession.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>

using namespace billstest;

namespace
{

// Checks the amount arithmetic of receipt lines against tables of worked cases. SetUp loads an
// empty line table and then installs the rule on it, so posting a line computes its amount and
// fills its amount boxes. The helpers post a line and read its boxes back as text. The rounding
// and the currency sign come from the session, which tests change between posts. The totals,
// empty-line and limit checks load their own rows and call the core functions directly.
class LineRule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session->point_amt = 2;
        m_session->amtunit = QStringLiteral("￥");
        LoadLines(m_lines, 0, {});
        core::InstallLineAmountRule(m_lines);
    }
    // Posts a new line as the grid does and returns its row.
    int postLine(const QVariant &qty, const QVariant &price)
    {
        // The rule runs inside post, so quantity and price must both be set before it. The posted
        // line stays current, which makes currentRow the row to return.
        m_lines.append();
        m_lines.setFieldValue(u"qty", qty);
        m_lines.setFieldValue(u"price", price);
        EXPECT_TRUE(m_lines.post());
        return m_lines.currentRow();
    }
    QStringList boxesOf(int row) const
    {
        // Lowest digit first, in the order of kAmountBoxColumns: 1234.50 reads 0, 5, 4, 3, 2, 1
        // and then the sign.
        QStringList boxes;
        for (const char *box : core::kAmountBoxColumns)
            boxes << m_lines.text(row, m_lines.fieldIndex(QString::fromLatin1(box)));
        return boxes;
    }

    testsupport::ScopedSession m_session;
    core::MemTable m_lines;
};

// Halves round away from zero on the decimal value, not on its binary form: 1.005 is stored
// slightly below itself and must still give 1.01, and -2.675 gives -2.68. Decimals of -1 leave the
// product unrounded (2.46912), while 9 and -2 fall back to two places. An empty quantity or price
// counts as 0 in the product but stays empty in its own column.
TEST_F(LineRule, TheAmountIsTheRoundedProductOnEveryPost)
{
    const struct
    {
        QVariant qty;
        QVariant price;
        int decimals;
        double amt;
    } cases[] = {
        {1, 1.005, 2, 1.01},    {1, 2.675, 2, 2.68},  {1, -2.675, 2, -2.68}, {1, 0.125, 2, 0.13},
        {3, 0.335, 2, 1.01},    {QVariant(), 5, 2, 0}, {4, QVariant(), 2, 0}, {2, 1.23456, -1, 2.46912},
        {1, 2.5, 0, 3},         {-1, 2.5, 0, -3},      {1, 1.23456, 9, 1.23}, {1, 1.23456, -2, 1.23},
        {1.5, 3.3333, 4, 5},    {0.1, 0.2, 6, 0.02},   {-1, 0.001, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3").arg(c.qty.toString(), c.price.toString()).arg(c.decimals).toStdString());
        // The rule was installed once, with two decimals in the session, so these cases also show
        // that it reads the setting at each post.
        m_session->point_amt = c.decimals;
        const int row = postLine(c.qty, c.price);
        EXPECT_DOUBLE_EQ(m_lines.number(row, m_lines.fieldIndex(u"amt")), c.amt);
        // Quantity and price stay as typed.
        EXPECT_EQ(m_lines.value(row, m_lines.fieldIndex(u"qty")), c.qty.isValid() ? QVariant(c.qty.toDouble()) : QVariant());
    }
    // -0 never reaches the boxes.
    EXPECT_EQ(boxesOf(m_lines.rowCount() - 1).mid(0, 4), (QStringList{"0", "0", "0", "￥"}));
}

// A sign of several letters goes in backwards, B, M, R, so that it reads RMB from the highest box
// down. A minus stands between the digits and the sign. 100000000000.00 has 14 digits for 14
// boxes, so the sign shares the last box with the leading 1. Amounts have at least three digits,
// hence 0.005 becomes 0.01 and fills 1, 0, 0.
TEST_F(LineRule, TheBoxesFollowTheAmountAndTheCurrencySign)
{
    const struct
    {
        double amount;
        const char *sign;
        QStringList boxes; // f1 .. qy1
    } cases[] = {
        {1234.5, "￥", {"0", "5", "4", "3", "2", "1", "￥", "", "", "", "", "", "", ""}},
        {0, "￥", {"0", "0", "0", "￥", "", "", "", "", "", "", "", "", "", ""}},
        {-1234.5, "￥", {"0", "5", "4", "3", "2", "1", "-", "￥", "", "", "", "", "", ""}},
        {100000000000.0, "￥", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "￥1"}},
        {1234.5, "", {"0", "5", "4", "3", "2", "1", "", "", "", "", "", "", "", ""}},
        {1234.5, "RMB", {"0", "5", "4", "3", "2", "1", "B", "M", "R", "", "", "", "", ""}},
        {0.005, "$", {"1", "0", "0", "$", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " " + c.sign);
        const auto boxes = core::AmountBoxes(c.amount, QString::fromUtf8(c.sign));
        EXPECT_EQ(QStringList(boxes.begin(), boxes.end()), c.boxes);
    }
    // The rule writes the boxes of the line's own amount, with the session's sign.
    m_session->amtunit = QStringLiteral("RMB");
    // 2 x 617.25 is 1234.50, the same amount as the RMB case above.
    const int row = postLine(2, 617.25);
    EXPECT_EQ(boxesOf(row), (QStringList{"0", "5", "4", "3", "2", "1", "B", "M", "R", "", "", "", "", ""}));
}

TEST_F(LineRule, ARemarkEditPostsTheSameAmountAgain)
{
    const int row = postLine(3, 0.335);
    m_lines.setCurrentRow(row);
    m_lines.edit();
    m_lines.setFieldValue(u"amt", 999); // whatever stood there
    m_lines.setFieldValue(u"d_remark", QStringLiteral("加急"));
    ASSERT_TRUE(m_lines.post());
    EXPECT_DOUBLE_EQ(m_lines.number(row, m_lines.fieldIndex(u"amt")), 1.01);
    EXPECT_EQ(boxesOf(row).mid(0, 4), (QStringList{"1", "0", "1", "￥"}));
}

TEST_F(LineRule, TotalsSumTheShownLinesUnrounded)
{
    LoadLines(m_lines, 5,
              {{1, 1, "A", "甲", 1.5, 2, 3}, {2, 2, "B", "乙", 2, 0.333, 0.666}, {3, 3, "C", "丙", 4, 1, 4}});
    // Rows count from 0, so this removes line B. What remains is 1.5 + 4 = 5.5 in quantity and 3 +
    // 4 = 7 in amount.
    m_lines.setCurrentRow(1);
    m_lines.remove();
    m_lines.append();
    m_lines.setFieldValue(u"name", QStringLiteral("丁"));
    m_lines.post(); // no quantity, no price: counts as 0
    const core::BillTotals totals = core::SumBillLines(m_lines);
    EXPECT_DOUBLE_EQ(totals.qty, 5.5);
    EXPECT_DOUBLE_EQ(totals.amt, 7);
    // A table that was never loaded sums to 0 as well.
    core::MemTable none;
    EXPECT_DOUBLE_EQ(core::SumBillLines(none).amt, 0);
}

// A product id that is null or 0 counts as no product, and a name of blanks as no name. Either one
// alone is enough to keep the line.
TEST_F(LineRule, ALineWithoutProductAndNameIsEmpty)
{
    const struct
    {
        QVariant goodsid;
        const char *name;
        bool empty;
    } cases[] = {
        {QVariant(), "", true}, {0, "", true},      {0, "  ", true},   {QVariant(), "自填项目", false},
        {0, "自填项目", false}, {7, "", false},     {7, "物业费", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.goodsid.toString().toStdString() + "/" + c.name);
        LoadLines(m_lines, 0, {{1, 3, "C", "丙", 1, 1, 1}, {2, c.goodsid, "", QString::fromUtf8(c.name), 1, 1, 1}});
        EXPECT_EQ(core::FindEmptyProductLine(QStringLiteral("产品明细"), m_lines),
                  c.empty ? QStringLiteral("产品明细：第(2)行为空，请删除！") : QString());
    }
}

// The limit itself is allowed: 1e13 + 5 - 5 passes, and so does -1e13. Lines are checked by
// magnitude and before the sum, so 2e13 is reported as a line, while 6e12 + 6e12 + 5 passes line
// by line and fails only as a total.
TEST_F(LineRule, AmountsBeyondTheReceiptLimitAreRefused)
{
    // Three lines, one of them (or only their sum) beyond the limit: the
    // first line beyond it is named, the first line included.
    const QString limit = QStringLiteral("超出范围，不能超过10000000000000（10万亿）！");
    const struct {
        double amounts[3];
        QString refusal;
    } cases[] = {
        {{2e13, 5, 5}, "产品明细第(1)行金额" + limit},
        {{5, 2e13, 5}, "产品明细第(2)行金额" + limit},
        {{5, 5, 2e13}, "产品明细第(3)行金额" + limit},
        {{-2e13, 5, 5}, "产品明细第(1)行金额" + limit},
        {{2e13, 2e13, 5}, "产品明细第(1)行金额" + limit},
        {{6e12, 6e12, 5}, "合计金额" + limit},
        {{1e13, 5, -5}, QString()},
        {{-1e13, 0, 0}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.amounts[0]) + " " + std::to_string(c.amounts[1]) + " " +
                     std::to_string(c.amounts[2]));
        LoadLines(m_lines, 0,
                  {{1, 1, "A", "甲", 1, c.amounts[0], c.amounts[0]},
                   {2, 2, "B", "乙", 1, c.amounts[1], c.amounts[1]},
                   {3, 3, "C", "丙", 1, c.amounts[2], c.amounts[2]}});
        EXPECT_EQ(core::CheckBillAmounts(m_lines, core::SumBillLines(m_lines).amt), c.refusal);
    }
}

} // namespace
