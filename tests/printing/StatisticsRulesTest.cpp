// The statistics windows' rules without a window: the where text over the
// seventeen conditions, the summary request texts and the grid layouts.
#include "core/MemTable.h"
#include "printing/StatisticsConditions.h"
#include "printing/StatisticsLayout.h"

#include <gtest/gtest.h>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace printing;

namespace
{

// Takes the opening state of a fixed day and clears its ticks, so a test sees just the pieces of
// the rows it ticks itself. Dates and bill state keep their opening values; they add nothing while
// their rows are unticked.
StatisticsConditions nothingTicked()
{
    StatisticsConditions c = StatisticsConditions::initial(QDate(2024, 3, 15));
    for (auto &row : c.rows)
        row.ticked = false;
    return c;
}

// One row to tick by itself, with the value it gets. The expected piece brings its own leading
// blank and "and", because it is compared as "1=1" plus the piece; an empty piece means the ticked
// row filters nothing.
struct WhereCase {
    ConditionRow row;
    QString text;          // for text and pick rows
    BillStateChoice state; // for the state row
    QString piece;         // expected after "1=1"
};

} // namespace

TEST(StatisticsWhere, EachConditionAlone)
{
    const QDate from(2024, 3, 1), to(2024, 3, 15);
    const QString d = QStringLiteral("'2024-03-01'"), e = QStringLiteral("'2024-03-15'");
    // Maker, customer, salesman, department and payment type are compared with =, the other texts
    // with like between two % signs. Product code, product name and line remark filter the lines
    // through alias a, the rest go through b. A quote in a value is doubled, so A'B becomes
    // 'A''B'. Two blanks count as a value and are not trimmed to nothing. The state All adds no
    // piece even when its row is ticked.
    const QList<WhereCase> cases = {
        {ConditionRow::BillDate,
         {},
         {},
         " and convert(nvarchar,b.billdate,23)>=" + d + " and convert(nvarchar,b.billdate,23)<=" + e},
        {ConditionRow::AuditDate,
         {},
         {},
         " and convert(nvarchar,b.emp_date,23)>=" + d + " and convert(nvarchar,b.emp_date,23)<=" + e},
        {ConditionRow::VoidDate,
         {},
         {},
         " and convert(nvarchar,b.zf_date,23)>=" + d + " and convert(nvarchar,b.zf_date,23)<=" + e},
        {ConditionRow::BillCode, "SK01", {}, " and b.billcode like '%SK01%'"},
        {ConditionRow::Maker, "张三", {}, " and b.op_name='张三'"},
        {ConditionRow::Customer, "A'B", {}, " and b.by_companyname='A''B'"},
        {ConditionRow::BillState, {}, BillStateChoice::All, ""},
        {ConditionRow::BillState, {}, BillStateChoice::Pending, " and b.billstate=0"},
        {ConditionRow::BillState, {}, BillStateChoice::Approved, " and b.billstate=1"},
        {ConditionRow::BillState, {}, BillStateChoice::Voided, " and b.billstate=2"},
        {ConditionRow::Linkman, "王", {}, " and b.linkman like '%王%'"},
        {ConditionRow::Phone, "138", {}, " and b.phone like '%138%'"},
        {ConditionRow::Address, "海淀", {}, " and b.adr like '%海淀%'"},
        {ConditionRow::Salesman, "李四", {}, " and b.ywy_name='李四'"},
        {ConditionRow::Department, "销售部", {}, " and b.department_name='销售部'"},
        {ConditionRow::PaymentType, "现金", {}, " and b.skfs_name='现金'"},
        {ConditionRow::Remark, "急", {}, " and b.m_remark like '%急%'"},
        {ConditionRow::ProductCode, "CP_1%", {}, " and a.tablecode like '%CP_1%%'"},
        {ConditionRow::ProductName, "纸", {}, " and a.name like '%纸%'"},
        {ConditionRow::LineRemark, "  ", {}, " and a.d_remark like '%  %'"},
    };
    for (const WhereCase &c : cases) {
        StatisticsConditions conditions = nothingTicked();
        // The date rows get the range in every case, also where another row is under test. A date
        // row that filtered without its tick would then show up as an extra piece.
        for (ConditionRow date : {ConditionRow::BillDate, ConditionRow::AuditDate, ConditionRow::VoidDate}) {
            conditions[date].from = from;
            conditions[date].to = to;
        }
        conditions[c.row].ticked = true;
        conditions[c.row].text = c.text;
        conditions.state = c.state;
        EXPECT_EQ(StatisticsWhereText(conditions), "1=1" + c.piece) << ConditionCaption(c.row).toStdString();
        // The same value with the row unticked adds nothing.
        conditions[c.row].ticked = false;
        // Text, dates and state are still set here, so the tick alone decides whether a row enters
        // the where text.
        EXPECT_EQ(StatisticsWhereText(conditions), "1=1");
    }
}

TEST(StatisticsWhere, PiecesJoinInRowOrderAndEmptyTextsAddNothing)
{
    StatisticsConditions c = nothingTicked();
    // The rows are filled out of order, yet the expected text begins with the bill date and ends
    // with the line remark: the row order decides, not the order of assignment.
    c[ConditionRow::LineRemark] = {true, {}, {}, QStringLiteral("x")};
    c[ConditionRow::Customer] = {true, {}, {}, QStringLiteral("甲")};
    // A ticked row without a text is dropped. A piece such as ='' would instead limit the result
    // to receipts whose column is empty.
    c[ConditionRow::BillCode] = {true, {}, {}, QString()};
    c[ConditionRow::Salesman] = {true, {}, {}, QString()};
    // From lies after to here. Both days go into the text as given, neither swapped nor refused,
    // so such a range matches no receipt.
    c[ConditionRow::BillDate] = {true, QDate(2024, 5, 9), QDate(2024, 5, 1), {}};
    EXPECT_EQ(StatisticsWhereText(c), "1=1 and convert(nvarchar,b.billdate,23)>='2024-05-09' and "
                                      "convert(nvarchar,b.billdate,23)<='2024-05-01'"
                                      " and b.by_companyname='甲' and a.d_remark like '%x%'");
}

TEST(StatisticsWhere, TheFirstLoadIsBuiltFromTheOpeningState)
{
    // The opening state ticks the state row it filters by, and the dates
    // compare by day, so receipts made today with a time of day are in.
    const StatisticsConditions c = StatisticsConditions::initial(QDate(2024, 2, 29));
    EXPECT_TRUE(c[ConditionRow::BillDate].ticked);
    EXPECT_TRUE(c[ConditionRow::BillState].ticked);
    EXPECT_EQ(c.state, BillStateChoice::Approved);
    // A row's enum value is also its index in c.rows, which is why i can serve as both.
    for (int i = 0; i < kConditionRowCount; ++i) {
        if (ConditionRow(i) != ConditionRow::BillDate && ConditionRow(i) != ConditionRow::BillState) {
            EXPECT_FALSE(c.rows[std::size_t(i)].ticked) << i;
        }
    }
    // Unticked date rows are filled too, from the first of the month to the given day, so ticking
    // one gives a usable range at once.
    EXPECT_EQ(c[ConditionRow::AuditDate].from, QDate(2024, 2, 1));
    EXPECT_EQ(c[ConditionRow::VoidDate].to, QDate(2024, 2, 29));
    EXPECT_EQ(StatisticsWhereText(c), "1=1 and convert(nvarchar,b.billdate,23)>='2024-02-01' and "
                                      "convert(nvarchar,b.billdate,23)<='2024-02-29' and b.billstate=1");
}

TEST(StatisticsTypes, DetailGroupFieldsAndSummaryRequests)
{
    // The sizes are asserted first because the fixed positions below would read past the end of a
    // shorter list. The position is also the number a window takes: setStatisticType(2) groups by
    // customer name.
    ASSERT_EQ(DetailStatisticTypes().size(), 9);
    EXPECT_EQ(DetailStatisticTypes()[2].groupField, "by_companyname");
    EXPECT_EQ(DetailStatisticTypes()[8].caption, "收款方式统计");
    ASSERT_EQ(SummaryStatisticTypes().size(), 10);

    struct Case {
        int type;
        bool byMonth;
        QString select, group, sort, caption;
    };
    // With byMonth the month goes in front of the type's own field in select, grouping and sort.
    // The grouping repeats the convert expression, as SQL Server accepts no select alias there.
    // nvarchar(7) with style 120 cuts 2024-03-15 to 2024-03. Type 9 is the month itself, so split
    // by month the expression stands twice, and just the first one carries the name by_date.
    const QList<Case> cases = {
        {0, false, "a.tablecode", "a.tablecode", "by_name asc", "产品编号统计"},
        {0, true, "convert(nvarchar(7),b.billdate,120) as by_date,a.tablecode",
         "convert(nvarchar(7),b.billdate,120),a.tablecode", "by_date desc,by_name asc",
         "产品编号统计【按年月分组小计】"},
        {7, false, "b.department_name", "b.department_name", "by_name asc", "业务部门统计"},
        {9, true, "convert(nvarchar(7),b.billdate,120) as by_date,convert(nvarchar(7),b.billdate,120)",
         "convert(nvarchar(7),b.billdate,120),convert(nvarchar(7),b.billdate,120)",
         "by_date desc,by_name asc", "年月统计【按年月分组小计】"},
    };
    for (const Case &c : cases) {
        const SummaryRequestTexts t = SummaryRequestFor(c.type, c.byMonth);
        EXPECT_EQ(t.select, c.select);
        EXPECT_EQ(t.group, c.group);
        EXPECT_EQ(t.sort, c.sort);
        EXPECT_EQ(SummaryCaptionFor(c.type, c.byMonth), c.caption);
    }
}

namespace
{

// Configuration rows: field, whether it has a grid total, whether a group total.
void fillConfig(core::MemTable &t, const QList<std::tuple<QString, bool, bool>> &rows)
{
    auto field = [](const char *name, core::FieldKind kind) {
        core::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.kind = kind;
        f.size = 50;
        f.attributes = core::FieldAttr::AllowNull;
        return f;
    };
    // The setValue calls below address these columns by position, so the order here and the
    // numbers 0 to 7 there must change together.
    t.create(
        {field("s_truecolname", core::FieldKind::WideText), field("m_colcaption", core::FieldKind::WideText),
         field("d_footer", core::FieldKind::Int32), field("d_totalfooterkind", core::FieldKind::Int32),
         field("d_totalfooterposition", core::FieldKind::Int32),
         field("d_groupfooter", core::FieldKind::Int32), field("d_groupfooterkind", core::FieldKind::Int32),
         field("d_groupfooterposition", core::FieldKind::Int32)});
    for (const auto &[name, total, groupTotal] : rows) {
        t.append();
        t.setValue(0, name);
        t.setValue(1, name);
        t.setValue(2, total ? 1 : 0);
        t.setValue(3, 5);
        t.setValue(4, 0);
        t.setValue(5, groupTotal ? 1 : 0);
        t.setValue(6, 5);
        t.setValue(7, 1);
        t.post();
    }
}

} // namespace

TEST(StatisticsLayout, DetailGroupsByTheTypesFieldWithLabels)
{
    core::MemTable config;
    fillConfig(config, {{"billcode", false, false}, {"tablecode", false, false}, {"amt", true, true}});
    const auto grouped = DetailStatisticsColumns(config, QStringLiteral("tablecode"), true);
    ASSERT_EQ(grouped.size(), 3);
    // groupIndex counts grouping levels from 0 and is -1 for a column that does not group. The
    // grouping column is found by its field name: tablecode is the second row of the configuration
    // and still becomes level 0.
    EXPECT_EQ(grouped[1].groupIndex, 0);
    EXPECT_EQ(grouped[0].groupIndex, -1);
    EXPECT_EQ(grouped[0].footerText, "合计");
    EXPECT_EQ(grouped[0].groupFooterText, "小计");
    EXPECT_TRUE(grouped[2].groupFooter);

    // The same configuration without grouping: the group footer switched on for amt is dropped
    // together with the group label, while the label of the grand total stays.
    const auto flat = DetailStatisticsColumns(config, QStringLiteral("tablecode"), false);
    for (const auto &c : flat) {
        EXPECT_EQ(c.groupIndex, -1);
        EXPECT_FALSE(c.groupFooter);
        EXPECT_TRUE(c.groupFooterText.isEmpty());
    }
    EXPECT_EQ(flat[0].footerText, "合计");

    // A first column with a total of its own shows no label.
    core::MemTable own;
    fillConfig(own, {{"qty", true, true}, {"tablecode", false, false}});
    const auto labelled = DetailStatisticsColumns(own, QStringLiteral("tablecode"), true);
    EXPECT_TRUE(labelled[0].footerText.isEmpty());
    EXPECT_TRUE(labelled[0].groupFooterText.isEmpty());
}

TEST(StatisticsLayout, SummaryByMonthGroupsOtherwiseHidesTheMonth)
{
    core::MemTable config;
    fillConfig(config, {{"by_name", false, false}, {"by_date", false, false}, {"amt", true, true}});
    const SummaryLayout byMonth = SummaryStatisticsColumns(config, true);
    EXPECT_EQ(byMonth.hiddenColumn, -1);
    EXPECT_EQ(byMonth.columns[1].groupIndex, 0);
    EXPECT_EQ(byMonth.columns[0].footerText, "合计");
    EXPECT_EQ(byMonth.columns[0].groupFooterText, "小计");
    EXPECT_TRUE(byMonth.columns[2].groupFooter);

    const SummaryLayout plain = SummaryStatisticsColumns(config, false);
    // hiddenColumn is a position in columns, here that of by_date; -1 stands for no hidden column.
    EXPECT_EQ(plain.hiddenColumn, 1);
    EXPECT_TRUE(plain.columns[0].footerText.isEmpty());
    EXPECT_EQ(plain.columns[1].footerText, "合计");
    // The configuration switches a group footer on for amt, but without groups the layout leaves
    // it out.
    EXPECT_FALSE(plain.columns[2].groupFooter);
    for (const auto &c : plain.columns)
        EXPECT_EQ(c.groupIndex, -1);
}
