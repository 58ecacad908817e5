// Master/detail saves (receipts, system settings, product templates, staff
// with rights) and the bill operations (audit, void, delete).

#include "Access.h"
#include "AsciiText.h"
#include "AuditLog.h"
#include "ChangeSet.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "StaffRules.h"
#include "Numbering.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"
#include "TableWrites.h"

#include <algorithm>
#include <set>

namespace server {

namespace {

// Saves master rows together with their detail lines and moves receipts through their states, each
// request inside one transaction. A handler checks the operator's rights, opens the transaction,
// writes the master row, lets ChangeSet apply the detail lines, logs the action and commits last,
// so a refusal thrown on the way leaves nothing committed. The master row comes first because its
// id is the parent key of the lines. Receipts share the billstate column: 0 waits for audit, 1 is
// audited, 2 is void, and both the save and the bill operations test it before changing a bill.
std::string nowText()
{
    return SqlFunctions::formatDateTime(SqlFunctions::now());
}

// Columns of a receipt that only the server sets.
const std::set<std::string> kServerBillColumns = {"saleid", "billstate", "opid", "opdate", "printqty",
                                                  "emp_name", "emp_date", "zf_name", "zf_date"};

// Refuses a client column list that names a server-set column. A new bill passes allowBillcode as
// false because its code is added separately by the save; a change passes true, so the code may be
// edited there.
void guardBillColumns(const std::vector<std::string> &cols, bool allowBillcode)
{
    for (const std::string &col : cols)
        if (kServerBillColumns.count(col) || (!allowBillcode && col == "billcode"))
            throw MethodError("单据字段" + col + "由服务器设置，不能直接写入！");
}

struct BillRow
{
    // Matches none of the states 0, 1 and 2 tested below, so an unfilled row cannot pass for a
    // waiting bill.
    long long state = -1;
    std::string code;
};

// Throws when the bill is missing, so callers can use the returned state and code without a test
// of their own.
BillRow billOf(Connection &c, long long saleid)
{
    Statement s = c.prepare("SELECT billstate, billcode FROM ss_sale WHERE saleid = ?");
    s.bind(1, saleid);
    if (!s.step())
        throw MethodError("单据不存在或已被删除！");
    return {s.integer(0), s.text(1)};
}

Json saveSystemSettings(MethodContext &ctx, Connection &c, const Operator &op)
{
    MethodContext::requireAdmin(op);
    Transaction t(c);
    ChangeSet set(ctx, c);
    const long long count = ctx.integer("tbcnt");
    for (long long i = 0; i < count; ++i) {
        // The table name is read per index: with tbcnt 2, detailtbname0 and detailtbname1 are
        // looked up. Lower-casing lets the comparisons below accept any letter case.
        const std::string table = lower(ctx.text("detailtbname" + std::to_string(i)));
        if (table == "xt_accountset")
            set.apply(static_cast<int>(i), {"xt_accountset", "accountsetid", {}, 0});
        else if (table == "xt_billconfig")
            set.apply(static_cast<int>(i), {"xt_billconfig", "billconfigid", {}, 0});
        else
            throw MethodError("不允许的操作：系统设置不能修改" + table);
    }
    AuditLog::write(c, op.id, AuditLog::Other, 0, {}, "修改系统设置");
    t.commit();
    Json r;
    r["msg"] = "";
    r["tbid"] = 0;
    return r;
}

// AA_EditBill: modalflag "100" the system settings, otherwise a receipt.
Json editBill(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    // Settings leave here before any receipt right is checked; saveSystemSettings demands an
    // administrator instead.
    if (ctx.integer("modalflag") == 100)
        return saveSystemSettings(ctx, c, op);

    if (ctx.integer("modalflag") != 1)
        throw MethodError("不支持的单据类型！");

    // 1 creates a bill and 2 changes the master row. Any other value skips the master columns but
    // still applies the lines, and the audit if passflag is set.
    const long long updateflag = ctx.integer("updateflag");
    const bool pass = ctx.integer("passflag") != 0;
    // Receipt entry: add for a new bill, modify for a change, audit to audit with the save.
    Access::requireRight(ctx, c, Access::code(Access::ReceiptEntry, updateflag == 1 ? RightAction::Add : RightAction::Modify));
    if (pass)
        Access::requireRight(ctx, c, Access::code(Access::ReceiptEntry, RightAction::Audit));
    Transaction t(c);
    long long saleid = 0;
    std::string billcode;
    if (updateflag == 1) {
        const auto cols = SqlFragment::parseColumnList(ctx.text("masterfldname"));
        if (!cols)
            throw MethodError("单据字段列表不合法！");
        guardBillColumns(*cols, false);
        // An empty code or "0" asks the server for the next number; anything else is taken as
        // typed and must not exist yet.
        billcode = trimmed(ctx.text("billid"));
        if (billcode.empty() || billcode == "0") {
            billcode = Numbering::next(c, Numbering::Receipt, "ss_sale", "billcode", SqlFunctions::now());
        } else {
            Statement dup = c.prepare("SELECT 1 FROM ss_sale WHERE billcode = ?");
            dup.bind(1, billcode);
            if (dup.step())
                throw MethodError("单据编号" + billcode + "已存在，请重新输入！");
        }
        // These values come from the server, and guardBillColumns has already refused the same
        // columns in the client's list, so no column is given twice.
        std::vector<std::pair<std::string, std::string>> extra = {
            {"billcode", billcode}, {"billstate", pass ? "1" : "0"}, {"opid", std::to_string(op.id)},
            {"opdate", nowText()}};
        if (pass) {
            extra.emplace_back("emp_name", op.name);
            extra.emplace_back("emp_date", nowText());
        }
        // The rule argument is 0 because the code was settled above and travels in extra.
        saleid = TableWrites::insert(c, "ss_sale", ctx.text("masterfldname"), ctx.text("masterfldcontent"), 0, extra);
    } else {
        saleid = ctx.integer("tbid");
        const BillRow bill = billOf(c, saleid);
        billcode = bill.code;
        // Only a bill waiting for its audit can be changed.
        if (bill.state != 0)
            throw MethodError("该单据已审核或已作废，不能修改！");
        // Blank master content is accepted, so a change may touch only the detail lines.
        if (updateflag == 2 && !trimmed(ctx.text("masterfldcontent")).empty()) {
            guardBillColumns(TableWrites::assignedColumns(ctx.text("masterfldcontent")), true);
            TableWrites::update(c, "ss_sale", ctx.text("masterfldcontent"), "saleid = " + std::to_string(saleid),
                                "billstate = 0");
        }
        // The audit has to follow the master update: that update is restricted to billstate 0 and
        // would no longer match the row once this sets it to 1.
        if (pass) {
            Statement s = c.prepare("UPDATE ss_sale SET billstate = 1, emp_name = ?, emp_date = ? "
                                    "WHERE saleid = ? AND billstate = 0");
            s.bind(1, op.name).bind(2, nowText()).bind(3, saleid);
            s.run();
        }
    }
    ChangeSet set(ctx, c);
    const long long count = ctx.integer("tbcnt", 1);
    for (long long i = 0; i < count; ++i)
        set.apply(static_cast<int>(i), {"ss_saledetail", "saledetailid", "saleid", saleid});
    // A new bill saved with passflag set is logged as "新增单据并审核".
    AuditLog::write(c, op.id, AuditLog::Receipts, saleid, billcode,
                    std::string(updateflag == 1 ? "新增单据" : "修改单据") + (pass ? "并审核" : ""));
    t.commit();
    Json r;
    r["msg"] = "";
    r["tbid"] = saleid;
    return r;
}

// AA_YesNoDelBill: proflag 0 audit, 1 un-audit, 2 void, 3 un-void, 4 delete.
// The operator's right is checked before the bill's state.
Json yesNoDelBill(MethodContext &ctx)
{
    Connection c = ctx.account();
    if (ctx.integer("modalflag") != 0)
        throw MethodError("不支持的单据类型！");
    const long long saleid = ctx.integer("tbid");
    const long long proflag = ctx.integer("proflag");
    // Any other number is no operation: it must never fall through to a delete.
    if (proflag < 0 || proflag > 4)
        throw MethodError("不支持的单据操作！");
    // The bill query's rights: audit, un-audit, void, un-void, delete.
    const RightAction actions[] = {RightAction::Audit, RightAction::Unaudit, RightAction::Void, RightAction::Unvoid,
                                   RightAction::Delete};
    // proflag indexes the array directly, so the range check above must come first and the array
    // must keep the order of the switch cases: 2 picks Void here and runs case 2 below.
    const Operator op = Access::requireRight(ctx, c, Access::code(Access::ReceiptQuery, actions[proflag]));
    Transaction t(c);
    const BillRow bill = billOf(c, saleid);
    std::string action;
    // Runs one statement on this bill. With a name, the SQL needs its placeholders in the order
    // name, time, saleid (1, 2, 3); without one, saleid is placeholder 1. The statements do not
    // test billstate themselves, so each case checks it beforehand.
    auto change = [&](const char *sql, bool withName) {
        Statement s = c.prepare(sql);
        int i = 1;
        if (withName) {
            s.bind(i++, op.name);
            s.bind(i++, nowText());
        }
        s.bind(i, saleid);
        s.run();
    };
    switch (proflag) {
    case 0:
        if (bill.state != 0)
            throw MethodError("该单据不是待审核状态，不能审核！");
        change("UPDATE ss_sale SET billstate = 1, emp_name = ?, emp_date = ? WHERE saleid = ?", true);
        action = "审核";
        break;
    case 1:
        if (bill.state != 1)
            throw MethodError("该单据不是已审核状态，不能反审核！");
        change("UPDATE ss_sale SET billstate = 0, emp_name = NULL, emp_date = NULL WHERE saleid = ?", false);
        action = "反审核";
        break;
    case 2:
        // Both waiting and audited bills can be voided. The audit name and date stay on the row.
        if (bill.state == 2)
            throw MethodError("该单据已作废，不能重复作废！");
        change("UPDATE ss_sale SET billstate = 2, zf_name = ?, zf_date = ? WHERE saleid = ?", true);
        action = "作废";
        break;
    case 3:
        if (bill.state != 2)
            throw MethodError("该单据未作废，不能反作废！");
        // The bill returns to waiting, not to its former state: one that went from 1 to 2 comes
        // back as 0 with its audit cleared and has to be audited again.
        change("UPDATE ss_sale SET billstate = 0, zf_name = NULL, zf_date = NULL, emp_name = NULL, "
               "emp_date = NULL WHERE saleid = ?",
               false);
        action = "反作废";
        break;
    default:
        // Only a bill still waiting for its audit is deleted, with its lines.
        if (bill.state != 0)
            throw MethodError("只有待审核的单据才能删除！");
        change("DELETE FROM ss_saledetail WHERE saleid = ?", false);
        change("DELETE FROM ss_sale WHERE saleid = ?", false);
        action = "删除单据";
    }
    // After a delete the row is gone, so the code comes from the copy read before the change.
    AuditLog::write(c, op.id, AuditLog::Receipts, saleid, bill.code, action);
    t.commit();
    return okResult();
}

// The administrator and use flags of a staff row ("1|0"); "" without the row.
std::string staffFlags(Connection &c, long long staffId)
{
    // NULL counts as 0 and any other non-zero value becomes 1, so the results compare as plain
    // strings: gly_flag NULL with useflag 1 gives "0|1".
    Statement s = c.prepare("SELECT ifnull(gly_flag,0) <> 0, ifnull(useflag,0) <> 0 FROM aa_staff WHERE staffid = ?");
    s.bind(1, staffId);
    if (!s.step())
        return {};
    return s.text(0) + "|" + s.text(1);
}

// AA_EditMulit: a master row with one detail table: product templates
// (aa_chargemodal + aa_chargemodaldetail) and staff with rights
// (aa_staff + xt_authoritydetail).
Json editMulit(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator op = ctx.requireOperator(c);
    const std::string table = lower(ctx.text("tbname"));
    ChangeSet::Detail detail;
    if (table == "aa_chargemodal")
        detail = {"aa_chargemodaldetail", "chargemodaldetailid", "chargemodalid", 0};
    else if (table == "aa_staff")
        detail = {"xt_authoritydetail", "authoritydetailid", "staffid", 0};
    else
        throw MethodError("不允许的操作：不能保存" + table);
    // From here on table is one of the two names accepted above, which the SQL text built from it
    // below relies on.
    const std::string key = TableWrites::keyOf(ctx.db(), table);
    const long long updateflag = ctx.integer("updateflag");
    // A template and its lines are saved under the templates' add right (the
    // catalogue has no modify for them); staff members under add or modify.
    if (table == "aa_chargemodal")
        Access::requireRight(ctx, c, Access::code(Access::ProductTemplates, RightAction::Add));
    else
        Access::requireTableRight(ctx, c, table, updateflag == 1 ? RightAction::Add : RightAction::Modify);
    Transaction t(c);
    long long id = ctx.integer("m_tbid");
    // Must be read before the update, since the check further down compares it with the flags
    // afterwards.
    const std::string flagsBefore = table == "aa_staff" && updateflag != 1 ? staffFlags(c, id) : std::string();
    if (updateflag == 1) {
        const long long billflag = ctx.integer("billflag");
        // With billflag 1 a numbering rule is looked up for the insert and the duplicate test is
        // skipped.
        if (billflag != 1)
            TableWrites::duplicateTest(c, table, ctx.text("condition"), ctx.text("repeat"));
        const int rule = billflag == 1 ? Numbering::ruleOfBillId(ctx.integer("billid")) : 0;
        id = TableWrites::insert(c, table, ctx.text("fldname"), ctx.text("fldcontent"), rule);
    } else {
        Statement exists = c.prepare("SELECT 1 FROM " + table + " WHERE " + key + " = ?");
        exists.bind(1, id);
        if (!exists.step())
            throw MethodError("记录不存在或已被删除！");
        if (updateflag == 2 && !trimmed(ctx.text("fldcontent")).empty()) {
            TableWrites::updateCheck(c, table, ctx.text("checkfld"), ctx.text("checkid"));
            TableWrites::update(c, table, ctx.text("fldcontent"), key + " = " + std::to_string(id));
        }
    }
    if (table == "aa_staff" && !op.admin) {
        // Only an administrator makes or unmakes an administrator, enables or
        // disables a staff member, or changes an administrator's row.
        const std::string flagsAfter = staffFlags(c, id);
        // Judged on the row as written, before the commit. A new member must not be an
        // administrator but may have either use flag. For a change, "0|1" to "0|1" passes, while
        // "0|1" to "0|0" and an unchanged "1|1" are refused. A missing row gives "" and fails too.
        const bool allowed = updateflag == 1 ? flagsAfter.rfind("0|", 0) == 0
                                             : flagsAfter == flagsBefore && flagsBefore.rfind("0|", 0) == 0;
        if (!allowed)
            MethodContext::requireAdmin(op);
    }
    if (table == "aa_staff")
        StaffRules::stampInsert(c, id, op);
    // Only now is the id known for a new row as well as an existing one; until here the parent id
    // was 0.
    detail.parentId = id;
    ChangeSet set(ctx, c);
    const long long count = ctx.integer("tbcnt", 1);
    // Adds up what apply returns. At zero the rights check below is skipped, so saving a staff
    // member without touching the rights lines does not need the rights right.
    int changed = 0;
    for (long long i = 0; i < count; ++i)
        changed += set.apply(static_cast<int>(i), detail);
    // Rights are granted by a holder of the rights right, never to himself.
    if (table == "aa_staff" && changed > 0)
        StaffRules::requireRightsEdit(c, op, id);
    AuditLog::write(c, op.id, AuditLog::flagOfTable(table), id, {}, (updateflag == 1 ? "新增：" : "修改：") + table);
    t.commit();
    Json r;
    r["msg"] = "";
    r["tbid"] = id;
    return r;
}

} // namespace

// The handlers sit in the unnamed namespace, so other files reach them through the names
// registered here.
RECEIPT_SERVER_METHODS(BillMethods)
{
    registry.add("AA_EditBill", &editBill);
    registry.add("AA_YesNoDelBill", &yesNoDelBill);
    registry.add("AA_EditMulit", &editMulit);
}

} // namespace server
