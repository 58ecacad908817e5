// Handshake, log-in lists, log-in and log-out, the owner company and passwords.

#include "Access.h"
#include "AuditLog.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "PasswordChangeOnly.h"
#include "Passwords.h"
#include "Payload.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"
#include "StaffRules.h"

#include <sodium.h>

#include <optional>

namespace server {

namespace {

// The build the server answers with: equal to the client's, so that the client
// goes on to its log-in.
constexpr const char *kServerBuild = "2023090101";
constexpr const char *kSystemDbVersion = "8";
constexpr const char *kAccountDbVersion = "8";

bool sameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

Json linkSrv(MethodContext &ctx)
{
    Json r;
    r["linkstatus"] = "ok";
    r["srv_version"] = kServerBuild;
    r["srv_sys_dbver"] = kSystemDbVersion;
    r["srv_act_dbver"] = kAccountDbVersion;
    r["srv_status"] = "1";
    const bool codeOk = sameText(ctx.text("cltpwd"), ctx.options().verifyCode);
    r["srv_pwd"] = codeOk ? "1" : "0";
    r["msg"] = codeOk ? "" : "服务器验证码错误！";
    return r;
}

// The conditions of the log-in dialog's lists: a fixed head, then either
// nothing, " and  1=1" or the search pieces around one quoted search text.
// They are recognised, never run: the list is read by the server's own query
// with the search text bound as a value, so a caller who has not logged in
// cannot put SQL of his own into it.
constexpr const char *kAccountHead = "a.useflag=0";
constexpr const char *kOperatorHead = "a.loginflag_p=1";

std::string quoted(const std::string &text)
{
    std::string out;
    for (char ch : text) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out;
}

std::string listCondition(long long loadflag, const std::optional<std::string> &search)
{
    std::string filter = " 1=1";
    if (search) {
        const std::string t = quoted(*search);
        filter = loadflag == 0 ? " a.accountname like '%" + t + "%'"
                               : " (a.tablecode like '%" + t + "%' or  (a.name like '%" + t +
                                     "%' or a.namecode like '%" + t + "%') or b.name like '%" + t + "%')";
    }
    return std::string(loadflag == 0 ? kAccountHead : kOperatorHead) + " and " + filter;
}

// The search text of a condition the log-in dialog builds: nothing for the
// list without a search; refused for anything else.
std::optional<std::string> listSearch(long long loadflag, const std::string &condition)
{
    const std::string head = loadflag == 0 ? kAccountHead : kOperatorHead;
    if (condition == head || condition == listCondition(loadflag, std::nullopt))
        return std::nullopt;
    // The first quoted text, read up to its closing quote.
    const auto open = condition.find("'%");
    if (open != std::string::npos) {
        std::string text;
        size_t i = open + 1;
        for (; i < condition.size(); ++i) {
            if (condition[i] != '\'')
                text += condition[i];
            else if (i + 1 < condition.size() && condition[i + 1] == '\'')
                text += condition[++i];
            else
                break;
        }
        if (text.size() >= 2 && text.front() == '%' && text.back() == '%') {
            const std::string search = text.substr(1, text.size() - 2);
            if (condition == listCondition(loadflag, search))
                return search;
        }
    }
    throw MethodError("登录列表的查询条件不正确！");
}

bool accountSetEnabled(MethodContext &ctx, int accountId)
{
    Connection c = ctx.db().system();
    Statement s = c.prepare("SELECT ifnull(useflag,0) FROM xt_sysinfo WHERE sysinfoid = ?");
    s.bind(1, accountId);
    return s.step() && s.integer(0) == 0;
}

// AA_GetLoginData: loadflag 0 the account sets, 1 the operators of one.
Json getLoginData(MethodContext &ctx)
{
    const long long loadflag = ctx.integer("loadflag") == 0 ? 0 : 1;
    const std::optional<std::string> search = listSearch(loadflag, ctx.text("condition"));
    const std::string pattern = search ? "%" + *search + "%" : std::string();
    Json r;
    if (loadflag == 0) {
        Connection c = ctx.db().system();
        Statement s = c.prepare(std::string("SELECT a.sysinfoid, a.accountname FROM xt_sysinfo a WHERE ") +
                                (search ? "a.accountname LIKE ?1 AND " : "") +
                                "ifnull(a.useflag,0) = 0 ORDER BY a.sysinfoid");
        if (search)
            s.bind(1, pattern);
        r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(s));
    } else {
        // The dialog lists the operators of the account set chosen in it,
        // which during a change of account set is not the session's.
        const int accountId = ctx.int32("accountid");
        Connection c = ctx.db().account(accountId);
        if (!accountSetEnabled(ctx, accountId))
            throw MethodError("账套已停用！");
        Statement s = c.prepare(
            std::string("SELECT a.staffid, a.tablecode, a.name, a.namecode, b.name AS by_department, a.gly_flag "
                        "FROM aa_staff a LEFT JOIN aa_department b ON b.departmentid = a.departmentid WHERE ") +
            StaffRules::mayLogIn("a.") +
            (search ? " AND (a.tablecode LIKE ?1 OR a.name LIKE ?1 OR a.namecode LIKE ?1 OR b.name LIKE ?1)" : "") +
            " ORDER BY a.tablecode, a.staffid");
        if (search)
            s.bind(1, pattern);
        r["datacontent"] = ctx.largeValue("datacontent", Payload::fromStatement(s));
    }
    r["msg"] = "ok";
    return r;
}

void recordLogin(Connection &c, MethodContext &ctx, int staffId, int status)
{
    Statement s = c.prepare("INSERT INTO xt_loginlog (loginguid, staffid, loginstatus, logintime, loginclt, "
                            "loginmachine) VALUES (?, ?, ?, ?, ?, ?)");
    s.bind(1, ctx.text("loginguid")).bind(2, staffId).bind(3, status);
    s.bind(4, SqlFunctions::formatDateTime(SqlFunctions::now()));
    s.bind(5, ctx.text("loginclt")).bind(6, ctx.text("loginmachine"));
    s.run();
}

std::string storedHash(Connection &c, int staffId)
{
    Statement s = c.prepare("SELECT pwdhash FROM xt_password WHERE staffid = ?");
    s.bind(1, staffId);
    return s.step() ? s.text(0) : std::string();
}

void storePassword(Connection &c, int staffId, const std::string &password)
{
    Statement s = c.prepare("INSERT INTO xt_password (staffid, pwdhash) VALUES (?, ?) "
                            "ON CONFLICT(staffid) DO UPDATE SET pwdhash = excluded.pwdhash");
    s.bind(1, staffId).bind(2, Passwords::hash(password));
    s.run();
}

// A hash that matches no password: checked in place of a missing one, so that
// an unknown operator costs the same time as a wrong password.
const std::string &stubHash()
{
    static const std::string hash = Passwords::hash(Passwords::randomPassword());
    return hash;
}

// The password check of the log-in and of the own password change: the
// operator's turn at this address (refused at once inside the delay after
// wrong passwords), the same work and the same answer whether the operator
// is unknown, may not log in, or typed a wrong password; failures are written
// to the system log. Throws MethodError with the wait when it is not his turn.
bool checkPassword(MethodContext &ctx, Connection &c, int accountId, int staffId, const std::string &password,
                   const std::string &what)
{
    LoginThrottle::Attempt attempt = ctx.sessions()->throttle().begin({accountId, staffId, ctx.peerAddress()});
    if (!attempt.admitted())
        throw MethodError(LoginThrottle::refusal(attempt.wait()));
    bool known = true;
    try {
        MethodContext::operatorOf(c, staffId);
    } catch (const DatabaseError &) {
        throw; // a failed read is no unknown operator
    } catch (const MethodError &) {
        known = false;
    }
    std::string hash = known ? storedHash(c, staffId) : std::string();
    const bool matches = Passwords::verify(hash.empty() ? stubHash() : hash, password);
    if (known && !hash.empty() && matches) {
        attempt.succeeded();
        return true;
    }
    const int failures = attempt.failed();
    Transaction t(c);
    AuditLog::write(c, staffId, AuditLog::Staff, staffId, {},
                    what + "失败：操作员或密码错误（连续" + std::to_string(failures) + "次）");
    t.commit();
    return false;
}

// XT_LoginUser: log-in (loginstatus 1, 2, 3 or "1") and log-out ("-1").
Json loginUser(MethodContext &ctx)
{
    const int status = ctx.int32("loginstatus");
    if (status == -1) {
        // The log-out notice ends the session it comes with, and only that.
        if (!ctx.session())
            throw MethodError(Access::loginRefusal());
        Connection c = ctx.account();
        Transaction t(c);
        recordLogin(c, ctx, ctx.opId(), -1);
        t.commit();
        ctx.sessions()->close(ctx.token());
        return okResult();
    }
    Json refused;
    refused["myresult"] = "2";
    // The account set the dialog chose, not the session's (a change of account set).
    const int accountId = ctx.int32("accountid");
    Connection c = ctx.db().account(accountId);
    if (!accountSetEnabled(ctx, accountId)) {
        refused["msg"] = "账套已停用！";
        return refused;
    }
    const int staffId = ctx.int32("newopid");
    try {
        if (!checkPassword(ctx, c, accountId, staffId, ctx.text("pwd"), "登录")) {
            refused["msg"] = "操作员或密码错误，请重新输入！";
            return refused;
        }
    } catch (const DatabaseError &) {
        throw; // answered as every failure of the database is
    } catch (const MethodError &e) {
        refused["msg"] = e.what();
        return refused;
    }
    const Operator op = MethodContext::operatorOf(c, staffId);
    Json r;
    r["myresult"] = "0";
    r["msg"] = "";
    r["rightname"] = op.admin ? "管理员权限" : "普通权限";
    {
        // The reads end before the write below: a read still open would hold
        // an older snapshot, and the write could not begin after another
        // client's commit.
        std::string rights;
        Statement codes = c.prepare("SELECT tablecode FROM xt_authoritydetail WHERE staffid = ? ORDER BY tablecode");
        codes.bind(1, staffId);
        while (codes.step())
            rights += (rights.empty() ? "" : ",") + codes.text(0);
        r["rightdetail"] = rights;
        Statement s = c.prepare("SELECT ifnull(a.idlemin,0), ifnull(a.departmentid,0), ifnull(d.name,''), "
                                "ifnull(a.printwayid,0), ifnull(w.name,'') FROM aa_staff a "
                                "LEFT JOIN aa_department d ON d.departmentid = a.departmentid "
                                "LEFT JOIN aa_printway w ON w.printwayid = a.printwayid WHERE a.staffid = ?");
        s.bind(1, staffId);
        s.step();
        r["leavemin"] = s.integer(0);
        r["departmentid"] = s.integer(1);
        r["departmentname"] = s.text(2);
        r["printwayid"] = s.integer(3);
        r["printwayname"] = s.text(4);
    }
    Transaction t(c);
    recordLogin(c, ctx, staffId, status);
    t.commit();
    // Every log-in (a change of operator or account set, an unlock) gets a
    // new token; the one it came with ends.
    if (ctx.session())
        ctx.sessions()->close(ctx.token());
    const bool changeOnly = PasswordChangeOnly::appliesTo(ctx.text("pwd"));
    PasswordChangeOnly::describe(r, changeOnly);
    r["sessiontoken"] = ctx.sessions()->open({accountId, staffId, changeOnly});
    return r;
}

Json getUserInfo(MethodContext &ctx)
{
    Connection c = ctx.db().system();
    Statement s = c.prepare("SELECT reg_name, reg_linkman, reg_tel, reg_fax, reg_adr, reg_zip FROM xt_reginfo "
                            "WHERE reginfoid = 1");
    Json r;
    r["msg"] = "";
    const bool found = s.step();
    const char *keys[] = {"reg_name", "reg_linkman", "reg_tel", "reg_fax", "reg_adr", "reg_zip"};
    for (int i = 0; i < 6; ++i)
        r[keys[i]] = found ? s.text(i) : std::string();
    return r;
}

// XT_LoginPWD: editflag 0 and 1 reset another operator's password (an
// administrator's command), any other value changes one's own.
Json loginPwd(MethodContext &ctx)
{
    Connection c = ctx.account();
    const Operator actor = ctx.requireOperator(c);
    const int target = ctx.int32("newopid");
    const long long editflag = ctx.integer("editflag");
    const bool reset = editflag == 0 || editflag == 1;
    const bool changeOnly = ctx.session() && ctx.session()->passwordChangeOnly;
    if (reset) {
        if (changeOnly)
            throw MethodError(PasswordChangeOnly::refusal());
        MethodContext::requireAdmin(actor);
    } else {
        if (changeOnly && ctx.text("newpwd").empty())
            throw MethodError(PasswordChangeOnly::emptyPasswordRefusal());
        if (target != actor.id)
            throw MethodError("只能修改自己的密码！");
        // Checked (and a failure logged) before the change's own transaction.
        if (!checkPassword(ctx, c, ctx.accountId(), actor.id, ctx.text("oldpwd"), "修改密码"))
            throw MethodError("原密码错误，请重新输入！");
    }
    Transaction t(c);
    if (reset) {
        Statement exists = c.prepare("SELECT 1 FROM aa_staff WHERE staffid = ?");
        exists.bind(1, target);
        if (!exists.step())
            throw MethodError("该员工不存在！");
        // A reset always empties the password, whatever the boxes held.
        storePassword(c, target, std::string());
        AuditLog::write(c, actor.id, AuditLog::Staff, target, {}, "重置密码");
    } else {
        storePassword(c, actor.id, ctx.text("newpwd"));
        AuditLog::write(c, actor.id, AuditLog::Staff, actor.id, {}, "修改密码");
    }
    t.commit();
    if (changeOnly)
        ctx.sessions()->liftPasswordChangeOnly(ctx.token());
    return okResult();
}

} // namespace

RECEIPT_SERVER_METHODS(SystemMethods)
{
    registry.add("AA_LinkSrv", &linkSrv);
    registry.add("AA_GetLoginData", &getLoginData);
    registry.add("XT_LoginUser", &loginUser);
    registry.add("XT_GetUserInfo", &getUserInfo);
    registry.add("XT_LoginPWD", &loginPwd);
}

} // namespace server
