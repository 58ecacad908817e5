// RE_Report: reportflag 0 the receipt lines with their bill (detail
// statistics, price history), 1 the lines totalled by a group expression
// (summary statistics).

#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Payload.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"

#include <algorithm>
#include <set>

namespace server {

namespace {

std::string trimmed(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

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
        const std::string select = trimmed(SqlFragment::translate(ctx.text("condition2")));
        const std::string group = trimmed(SqlFragment::translate(ctx.text("condition3")));
        if (select.empty() || group.empty())
            throw MethodError("请选择统计类型！");
        const bool hasDate = select.find("by_date") != std::string::npos;
        sql = "SELECT " + select + " AS by_name" + (hasDate ? "" : ", NULL AS by_date") +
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
    r["datacontent"] = Payload::fromStatement(s, nullptr, hints);
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(ReportMethods)
{
    registry.add("RE_Report", &report);
}

} // namespace server
