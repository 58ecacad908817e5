// RE_Report: reportflag 0 the receipt lines with their bill (detail
// statistics, price history), 1 the lines totalled by a group expression
// (summary statistics).

#include "MethodContext.h"
#include "AsciiText.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Payload.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace server {

namespace {

std::string whereOf(MethodContext &ctx)
{
    std::string where = trimmed(SqlFragment::translate(ctx.text("condition1")));
    if (where.empty())
        where = "1=1";
    // Dates are normally inside condition1; dateflag 1 adds the two limits.
    if (ctx.integer("dateflag") == 1) {
        const auto start = SqlFunctions::parse(ctx.text("startdate"));
        const auto end = SqlFunctions::parse(ctx.text("enddate"));
        if (start)
            where += " AND b.billdate >= " + SqlFragment::quote(SqlFunctions::formatDate(*start));
        if (end)
            where += " AND b.billdate <= " + SqlFragment::quote(SqlFunctions::formatDate(*end));
    }
    return "(" + where + ")";
}

// What a summary may total by: one of the statistic types' columns, split
// by the year and month of the bill date in front when the client asks.
const char *const kMonthColumn = "convert(nvarchar(7),b.billdate,120)";
const std::set<std::string> &groupColumns()
{
    static const std::set<std::string> columns = {
        "a.tablecode",    "a.name",          "b.by_companyname",   "b.zg_name", "b.kj_name", "b.skr_name",
        "b.ywy_name",     "b.department_name", "b.skfs_name",      kMonthColumn};
    return columns;
}

// Letter case and blanks do not matter in the texts compared.
std::string squeezed(const std::string &text)
{
    std::string out;
    for (char ch : text)
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

bool takePrefix(std::string &text, const std::string &prefix)
{
    if (text.compare(0, prefix.size(), prefix) != 0)
        return false;
    text.erase(0, prefix.size());
    return true;
}

// The select and group texts (condition2, condition3) checked against the
// list: the SQL is then made from the listed column, not from the client's text.
struct SummaryGroup
{
    std::string column;
    bool byMonth = false;
};
SummaryGroup summaryGroupOf(const std::string &select, const std::string &group)
{
    std::string s = squeezed(select), g = squeezed(group);
    SummaryGroup result;
    result.byMonth = takePrefix(s, std::string(kMonthColumn) + "asby_date,");
    if (result.byMonth != takePrefix(g, std::string(kMonthColumn) + ",") || s != g || !groupColumns().count(s))
        throw MethodError("不支持的统计类型！");
    result.column = s;
    return result;
}

Json report(MethodContext &ctx)
{
    Connection c = ctx.account();
    ctx.requireOperator(c);
    if (ctx.integer("modalflag") != 0)
        throw MethodError("不支持的报表类型！");
    const long long flag = ctx.integer("reportflag");
    const std::string where = whereOf(ctx);
    const std::string order = trimmed(SqlFragment::translate(ctx.text("sort")));
    const std::string from = " FROM ss_saledetail a JOIN v_ss_sale b ON b.saleid = a.saleid WHERE " + where;
    std::string sql;
    Payload::Hints hints;
    if (flag == 0) {
        // The bill's columns, then the line's own (a line's digit boxes and
        // keys that the bill has too are the bill's).
        const auto master = ctx.db().columnsOf("v_ss_sale");
        const std::set<std::string> taken(master.begin(), master.end());
        std::string cols;
        for (const std::string &col : master)
            cols += (cols.empty() ? "b." : ",b.") + col;
        for (const std::string &col : ctx.db().columnsOf("ss_saledetail"))
            if (!taken.count(col))
                cols += ",a." + col;
        sql = "SELECT " + cols + from;
    } else if (flag == 1) {
        if (trimmed(ctx.text("condition2")).empty() || trimmed(ctx.text("condition3")).empty())
            throw MethodError("请选择统计类型！");
        const SummaryGroup by = summaryGroupOf(ctx.text("condition2"), ctx.text("condition3"));
        const std::string column = SqlFragment::translate(by.column);
        const std::string month = SqlFragment::translate(kMonthColumn);
        const std::string select = (by.byMonth ? month + " AS by_date, " : std::string()) + column;
        const std::string group = (by.byMonth ? month + ", " : std::string()) + column;
        sql = "SELECT " + select + " AS by_name" + (by.byMonth ? "" : ", NULL AS by_date") +
              ", count(DISTINCT b.saleid) AS billcnt, sum(a.qty) AS qty, sum(a.amt) AS amt, "
              "sum(a.qty) AS totalqty, sum(a.amt) AS totalamt" +
              from + " GROUP BY " + group;
        hints = {{"by_name", "nvarchar(200)"}, {"by_date", "nvarchar(20)"}, {"billcnt", "int"},
                 {"qty", "decimal(18,6)"},    {"amt", "decimal(18,6)"},    {"totalqty", "decimal(18,6)"},
                 {"totalamt", "decimal(18,6)"}};
    } else {
        throw MethodError("不支持的报表类型！");
    }
    if (!order.empty())
        sql += " ORDER BY " + order;
    Statement s = c.prepareFenced(sql, Fence::Mode::Read);
    Json r;
    r["msg"] = "";
    r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(s, nullptr, hints));
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(ReportMethods)
{
    registry.add("RE_Report", &report);
}

} // namespace server
