/*
 * Guards changes to staff rows and their rights, and stamps who made them. Checks throw to refuse,
 * and undoing writes already made is left to the caller. refuseDelete must run before its delete,
 * since it reads the rows about to go, while requireAdministratorWhoMayLogIn judges the table as
 * it stands and so belongs after a write. Both build on the same two SQL conditions for
 * administrators and log-in.
 */
#include "StaffRules.h"

#include "Access.h"
#include "AuditLog.h"
#include "MethodError.h"
#include "SqlFragment.h"
#include "Statement.h"
#include "TableWrites.h"
#include "SqlFunctions.h"

#include <set>

namespace server {

namespace {

struct StaffRow
{
    bool found = false;
    std::string name;
    bool admin = false;
};

// A missing id is reported through found rather than thrown, so each caller can word its own
// refusal.
StaffRow staffRow(Connection &c, long long id)
{
    Statement s = c.prepare("SELECT name, ifnull(gly_flag,0) FROM aa_staff WHERE staffid = ?");
    s.bind(1, id);
    StaffRow row;
    if (s.step()) {
        row.found = true;
        row.name = s.text(0);
        row.admin = s.integer(1) != 0;
    }
    return row;
}

} // namespace

void StaffRules::requireRightsEdit(Connection &c, const Operator &op, long long target)
{
    // Not even an administrator edits his own rights: a change there is always
    // someone else's work, so an operator can never widen his own reach.
    if (target == op.id)
        throw MethodError("操作被阻止！\r\n原因：不能修改自己的权限！");
    if (!Access::hasRight(c, op, kRightsRight))
        throw MethodError(Access::refusal(kRightsRight));
}

void StaffRules::refuseDelete(Connection &c, const Operator &op, const std::string &condition)
{
    // The brackets keep an OR in the client's condition together when it is placed in the query.
    const std::string where = "(" + SqlFragment::translate(condition) + ")";
    Statement rows = c.prepareFenced("SELECT staffid, name, " + isAdministrator() + " FROM aa_staff WHERE " + where,
                                     Fence::Mode::Read);
    // All leaving ids are gathered first, because whether an administrator remains depends on the
    // whole delete, not on one row.
    std::set<long long> leaving;
    std::vector<std::pair<long long, std::string>> admins;
    while (rows.step()) {
        const long long id = rows.integer(0);
        const std::string name = rows.text(1);
        if (id == op.id)
            throw MethodError("不能删除当前登录的操作员【" + name + "】！");
        leaving.insert(id);
        if (rows.integer(2) != 0)
            admins.emplace_back(id, name);
    }
    if (admins.empty())
        return;
    // At least one administrator who may still log in must stay.
    Statement stay = c.prepare("SELECT staffid FROM aa_staff WHERE " + isAdministrator() + " AND " + mayLogIn());
    // One administrator outside the leaving set is enough. If 3 and 8 may log in and only 3
    // leaves, 8 ends the search.
    while (stay.step())
        if (leaving.count(stay.integer(0)) == 0)
            return;
    throw MethodError("不能删除最后一个管理员【" + admins.front().second + "】！");
}

// An empty useflag counts as 0, but an empty loginflag_p does not pass. The text has no outer
// brackets, so it can be joined with AND but would need them after NOT.
std::string StaffRules::mayLogIn(const std::string &alias)
{
    return "ifnull(" + alias + "useflag,0) = 0 AND " + alias + "loginflag_p = 1";
}

std::string StaffRules::isAdministrator(const std::string &alias)
{
    return alias + "gly_flag = 1";
}

void StaffRules::requireAdministratorWhoMayLogIn(Connection &c)
{
    Statement s = c.prepare("SELECT 1 FROM aa_staff WHERE " + isAdministrator() + " AND " + mayLogIn() + " LIMIT 1");
    if (!s.step())
        throw MethodError("不能取消、停用或删除最后一个可以登录的管理员！");
}

void StaffRules::stampInsert(Connection &c, long long staffId, const Operator &op)
{
    Statement s = c.prepare("UPDATE aa_staff SET updatetime = ?, updateopid = ? WHERE staffid = ?");
    s.bind(1, SqlFunctions::formatDateTime(SqlFunctions::now())).bind(2, op.id).bind(3, staffId);
    s.run();
}

// Runs through the ordinary update, so an empty condition throws there instead of stamping every
// row.
void StaffRules::stampUpdate(Connection &c, const std::string &condition, const std::string &restriction,
                             const Operator &op)
{
    // The condition is the one the update itself ran with.
    TableWrites::update(c, "aa_staff",
                        "updatetime='" + SqlFunctions::formatDateTime(SqlFunctions::now()) +
                            "',updateopid=" + std::to_string(op.id),
                        condition, restriction);
}

// Targets are checked and written one at a time, so a refusal at a later one comes after earlier
// ones were changed; the caller's transaction has to undo those.
int StaffRules::copyRights(Connection &c, const Operator &op, long long source, const std::vector<long long> &targets)
{
    if (!staffRow(c, source).found)
        throw MethodError("源操作员不存在！");
    std::set<long long> seen;
    for (long long target : targets) {
        const StaffRow row = staffRow(c, target);
        if (!row.found)
            throw MethodError("目标操作员不存在：" + std::to_string(target));
        // Also protects the copy itself: deleting the target's rights first would otherwise empty
        // the source.
        if (target == source)
            throw MethodError("不能把权限复制给源操作员自己！");
        requireRightsEdit(c, op, target);
        if (row.admin && !op.admin)
            throw MethodError(Access::administratorRefusal());
        // A repeated target is copied and logged once, and the result counts distinct ones: 5, 7,
        // 5 returns 2.
        if (!seen.insert(target).second)
            continue;
        // Old rights go first, so the target ends with exactly the source's set and not a union.
        Statement del = c.prepare("DELETE FROM xt_authoritydetail WHERE staffid = ?");
        del.bind(1, target);
        del.step();
        Statement copy = c.prepare("INSERT INTO xt_authoritydetail (staffid, tablecode) "
                                   "SELECT ?, tablecode FROM xt_authoritydetail WHERE staffid = ? ORDER BY tablecode");
        copy.bind(1, target).bind(2, source);
        copy.step();
        AuditLog::write(c, op.id, 3, target, {}, "复制权限：" + std::to_string(source));
    }
    return static_cast<int>(seen.size());
}

} // namespace server
