/*
 * Holds the fixed rules of the statistics and turns chosen conditions into SQL text. One table
 * gives each condition row its caption, column and way of comparing, and StatisticsWhereText walks
 * it side by side with the rows of a StatisticsConditions. Two lists pair the captions of the
 * statistic types with their columns; the position in the summary list is the type number that
 * SummaryRequestFor and SummaryCaptionFor take. The where and summary texts use the aliases a and
 * b, which the surrounding query must define.
 */
#include "printing/StatisticsConditions.h"

#include "core/SqlText.h"

#include <QList>

namespace printing
{

namespace
{

// Per row: its caption and how it joins the where text. Date rows compare the
// date part of their column; "like" rows wrap the text in "%"; "equal" rows
// compare it whole.
enum class PieceKind { Date, Like, Equal, State };

struct RowRule {
    const char *caption;
    PieceKind kind;
    // Goes into the SQL unescaped, so only fixed column names belong here.
    const char *column;
};

// Indexed by the value of ConditionRow; moving a line would give a row another row's caption and
// column.
const std::array<RowRule, kConditionRowCount> &rules()
{
    static const std::array<RowRule, kConditionRowCount> r = {{
        {"开单日期：", PieceKind::Date, "b.billdate"},
        {"审核时间：", PieceKind::Date, "b.emp_date"},
        {"作废时间：", PieceKind::Date, "b.zf_date"},
        {"单据编号：", PieceKind::Like, "b.billcode"},
        {"开单人：", PieceKind::Equal, "b.op_name"},
        {"客户名称：", PieceKind::Equal, "b.by_companyname"},
        {"单据状态：", PieceKind::State, "b.billstate"},
        {"联系人：", PieceKind::Like, "b.linkman"},
        {"联系电话：", PieceKind::Like, "b.phone"},
        {"地址：", PieceKind::Like, "b.adr"},
        {"业务员：", PieceKind::Equal, "b.ywy_name"},
        {"业务部门：", PieceKind::Equal, "b.department_name"},
        {"收款方式：", PieceKind::Equal, "b.skfs_name"},
        {"备注：", PieceKind::Like, "b.m_remark"},
        {"产品编号：", PieceKind::Like, "a.tablecode"},
        {"产品名称：", PieceKind::Like, "a.name"},
        {"说明：", PieceKind::Like, "a.d_remark"},
    }};
    return r;
}

// Year first and zero-padded, so comparing two such texts as strings gives the order of the dates.
QString isoDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// All three date rows get the range from the first of the month to today, on the 15th the 1st to
// the 15th, but only the bill date is ticked. With the ticked state this selects the approved
// bills of the current month.
StatisticsConditions StatisticsConditions::initial(const QDate &today)
{
    StatisticsConditions c;
    const QDate first(today.year(), today.month(), 1);
    for (ConditionRow row : {ConditionRow::BillDate, ConditionRow::AuditDate, ConditionRow::VoidDate}) {
        c[row].from = first;
        c[row].to = today;
    }
    c[ConditionRow::BillDate].ticked = true;
    c[ConditionRow::BillState].ticked = true;
    c.state = BillStateChoice::Approved;
    return c;
}

// The panel asks this to decide on two date pickers, so changing a rule's kind changes the form
// too.
bool IsDateRow(ConditionRow row)
{
    return rules()[std::size_t(row)].kind == PieceKind::Date;
}

// The captions are UTF-8 literals; fromLatin1, which is enough for the column names, would garble
// them.
QString ConditionCaption(ConditionRow row)
{
    return QString::fromUtf8(rules()[std::size_t(row)].caption);
}

QString StatisticsWhereText(const StatisticsConditions &conditions)
{
    // Lets every piece begin with " and ", and leaves a valid condition when no row adds one.
    QString where = QStringLiteral("1=1");
    for (int i = 0; i < kConditionRowCount; ++i) {
        const StatisticsConditions::Row &row = conditions.rows[std::size_t(i)];
        if (!row.ticked)
            continue;
        const RowRule &rule = rules()[std::size_t(i)];
        const QString column = QString::fromLatin1(rule.column);
        switch (rule.kind) {
        case PieceKind::Date: {
            // Style 23 cuts the time off, so the last day counts in full: a bill of 17:30 on that
            // day is still found. A bill whose date is NULL fails both comparisons and drops out
            // once the row is ticked.
            const QString part = QStringLiteral("convert(nvarchar,") + column + QStringLiteral(",23)");
            where += QStringLiteral(" and ") + part + QStringLiteral(">='") + isoDate(row.from) +
                     QStringLiteral("' and ") + part + QStringLiteral("<='") + isoDate(row.to) +
                     QStringLiteral("'");
            break;
        }
        case PieceKind::State:
            // The stored states 0, 1 and 2 are not the positions in the state box, where "全部"
            // comes first. All adds nothing, just like an unticked row.
            switch (conditions.state) {
            case BillStateChoice::All:
                break;
            case BillStateChoice::Pending:
                where += QStringLiteral(" and b.billstate=0");
                break;
            case BillStateChoice::Approved:
                where += QStringLiteral(" and b.billstate=1");
                break;
            case BillStateChoice::Voided:
                where += QStringLiteral(" and b.billstate=2");
                break;
            }
            break;
        case PieceKind::Like:
            // A ticked row without text sets no condition; like '%%' would still drop the bills
            // whose column is NULL. The text A1 for the bill code gives " and b.billcode like
            // '%A1%'".
            if (!row.text.isEmpty())
                where += QStringLiteral(" and ") + column + QStringLiteral(" like '%") +
                         core::EscapeSqlText(row.text) + QStringLiteral("%'");
            break;
        case PieceKind::Equal:
            // Skips empty text too, which would otherwise match only bills with a blank column.
            if (!row.text.isEmpty())
                where += QStringLiteral(" and ") + column + QStringLiteral("='") +
                         core::EscapeSqlText(row.text) + QStringLiteral("'");
            break;
        }
    }
    return where;
}

// Plain column names without a table alias, unlike the summary list below.
const QList<DetailStatisticType> &DetailStatisticTypes()
{
    static const QList<DetailStatisticType> types = {
        {QStringLiteral("产品编号统计"), QStringLiteral("tablecode")},
        {QStringLiteral("产品名称统计"), QStringLiteral("name")},
        {QStringLiteral("客户名称统计"), QStringLiteral("by_companyname")},
        {QStringLiteral("主管统计"), QStringLiteral("zg_name")},
        {QStringLiteral("会计统计"), QStringLiteral("kj_name")},
        {QStringLiteral("收款人统计"), QStringLiteral("skr_name")},
        {QStringLiteral("业务员统计"), QStringLiteral("ywy_name")},
        {QStringLiteral("业务部门统计"), QStringLiteral("department_name")},
        {QStringLiteral("收款方式统计"), QStringLiteral("skfs_name")},
    };
    return types;
}

// The first nine types follow the order of the detail list. The last one groups by month: style
// 120 starts with year, month and day, and nvarchar(7) keeps just the year and month.
const QList<SummaryStatisticType> &SummaryStatisticTypes()
{
    static const QList<SummaryStatisticType> types = {
        {QStringLiteral("产品编号统计"), QStringLiteral("a.tablecode")},
        {QStringLiteral("产品名称统计"), QStringLiteral("a.name")},
        {QStringLiteral("客户名称统计"), QStringLiteral("b.by_companyname")},
        {QStringLiteral("主管统计"), QStringLiteral("b.zg_name")},
        {QStringLiteral("会计统计"), QStringLiteral("b.kj_name")},
        {QStringLiteral("收款人统计"), QStringLiteral("b.skr_name")},
        {QStringLiteral("业务员统计"), QStringLiteral("b.ywy_name")},
        {QStringLiteral("业务部门统计"), QStringLiteral("b.department_name")},
        {QStringLiteral("收款方式统计"), QStringLiteral("b.skfs_name")},
        {QStringLiteral("年月统计"), QStringLiteral("convert(nvarchar(7),b.billdate,120)")},
    };
    return types;
}

SummaryRequestTexts SummaryRequestFor(int type, bool byMonth)
{
    const auto &types = SummaryStatisticTypes();
    // A type outside the list is moved to its nearest end: -1 becomes 0, and 12 becomes 9.
    const QString column = types.value(qBound(0, type, int(types.size()) - 1)).groupColumn;
    if (!byMonth)
        return {column, column, QStringLiteral("by_name asc")};
    // The alias by_date stands only in the first text and the sort order. The grouping repeats the
    // whole expression, because SQL Server does not accept a select alias in group by. The newest
    // month comes first; by_name has to be supplied by the query.
    return {QStringLiteral("convert(nvarchar(7),b.billdate,120) as by_date,") + column,
            QStringLiteral("convert(nvarchar(7),b.billdate,120),") + column,
            QStringLiteral("by_date desc,by_name asc")};
}

// Bounds the type just as SummaryRequestFor does, so that caption and request agree for any
// number.
QString SummaryCaptionFor(int type, bool byMonth)
{
    const auto &types = SummaryStatisticTypes();
    const QString caption = types.value(qBound(0, type, int(types.size()) - 1)).caption;
    return byMonth ? caption + QStringLiteral("【按年月分组小计】") : caption;
}

} // namespace printing
