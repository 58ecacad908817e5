// The start page's counters: the server's print templates (PR_Warn) and the
// receipt totals of today and this month (XT_Warn).

#include "MethodContext.h"
#include "MethodRegistry.h"
#include "Payload.h"
#include "SqlFunctions.h"

namespace server {

namespace {

Json printWarn(MethodContext &ctx)
{
    Connection c = ctx.account();
    // Called for its check alone; the operator it returns is not needed, as the templates are the
    // same for each caller.
    ctx.requireOperator(c);
    // Sorted by a key that is not itself sent, so the client gets the rows in a fixed order.
    Statement s = c.prepare("SELECT stylename, DefaultName, MydefineName, PrintFile, curno, flag1, flag2, qty, "
                            "defaultstyle, remark, postop, postaccountid, postdatetime FROM xt_printcfg "
                            "ORDER BY printcfgid");
    Json r;
    r["msg"] = "";
    r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(s));
    return r;
}

// One pass over the month's receipts yields both pairs of totals: the CASE without ELSE gives NULL
// for other days, which sum and count skip. Without GROUP BY there is one row even for an empty
// month, and ifnull turns its NULL sums into 0.
Json receiptTotals(MethodContext &ctx)
{
    Connection c = ctx.account();
    ctx.requireOperator(c);
    const std::string today = SqlFunctions::formatDate(SqlFunctions::now());
    // Voided receipts do not count.
    Statement s = c.prepare(
        "SELECT ifnull(sum(CASE WHEN billdate = ?1 THEN totalamt END), 0) AS d_totalamt, "
        "count(CASE WHEN billdate = ?1 THEN 1 END) AS d_billcnt, "
        "ifnull(sum(totalamt), 0) AS m_totalamt, count(*) AS m_billcnt "
        "FROM ss_sale WHERE billstate <> 2 AND substr(billdate, 1, 7) = substr(?1, 1, 7)");
    // ?1 stands for the same date throughout: whole for the day, its first seven characters
    // (2024-05 of 2024-05-17) for the month.
    s.bind(1, today);
    Json r;
    r["msg"] = "";
    // SQLite has no declared type for computed columns, so the types are given by alias; a renamed
    // alias must change here too.
    r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(
        s, nullptr,
        {{"d_totalamt", "decimal(18,2)"}, {"d_billcnt", "int"}, {"m_totalamt", "decimal(18,2)"}, {"m_billcnt", "int"}}));
    return r;
}

} // namespace

RECEIPT_SERVER_METHODS(StartPageMethods)
{
    registry.add("PR_Warn", &printWarn);
    registry.add("XT_Warn", &receiptTotals);
}

} // namespace server
