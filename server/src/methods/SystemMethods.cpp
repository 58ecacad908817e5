// Handshake, log-in lists, log-in and log-out, the owner company and passwords.

#include "AuditLog.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "MethodRegistry.h"
#include "Passwords.h"
#include "Payload.h"
#include "SqlFragment.h"
#include "SqlFunctions.h"

#include <sodium.h>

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

// AA_GetLoginData: loadflag 0 the account sets, 1 the operators of one.
Json getLoginData(MethodContext &ctx)
{
    const long long loadflag = ctx.integer("loadflag");
    const std::string where = SqlFragment::translate(ctx.text("condition"));
    const std::string filter = where.find_first_not_of(' ') == std::string::npos ? std::string() : "(" + where + ") AND ";
    Json r;
    if (loadflag == 0) {
        Connection c = ctx.db().system();
        Statement s = c.prepareFenced("SELECT a.sysinfoid, a.accountname FROM xt_sysinfo a WHERE " + filter +
                                          "ifnull(a.useflag,0) = 0 ORDER BY a.sysinfoid",
                                      Fence::Mode::Read);
        r["datacontent"] = Payload::fromStatement(s);
    } else {
        Connection c = ctx.account();
        Statement s = c.prepareFenced(
            "SELECT a.staffid, a.tablecode, a.name, a.namecode, b.name AS by_department, a.gly_flag "
            "FROM aa_staff a LEFT JOIN aa_department b ON b.departmentid = a.departmentid WHERE " +
                filter + "ifnull(a.useflag,0) = 0 ORDER BY a.tablecode, a.staffid",
            Fence::Mode::Read);
        r["datacontent"] = Payload::fromStatement(s);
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

// XT_LoginUser: log-in (loginstatus 1, 2, 3 or "1") and log-out ("-1").
Json loginUser(MethodContext &ctx)
{
    const int status = ctx.int32("loginstatus");
    Connection c = ctx.account();
    if (status == -1) {
        Transaction t(c);
        recordLogin(c, ctx, ctx.int32("oldopid"), -1);
        t.commit();
        return okResult();
    }
    Json refused;
    refused["myresult"] = "2";
    const int staffId = ctx.int32("newopid");
    Operator op;
    try {
        op = MethodContext::operatorOf(c, staffId);
    } catch (const MethodError &) {
        refused["msg"] = "该操作员不存在、已停用或不允许登录！";
        return refused;
    }
    if (!Passwords::verify(storedHash(c, staffId), ctx.text("pwd"))) {
        refused["msg"] = "密码错误，请重新输入！";
        return refused;
    }
    Statement s = c.prepare("SELECT ifnull(a.idlemin,0), ifnull(a.departmentid,0), ifnull(d.name,''), "
                            "ifnull(a.printwayid,0), ifnull(w.name,'') FROM aa_staff a "
                            "LEFT JOIN aa_department d ON d.departmentid = a.departmentid "
                            "LEFT JOIN aa_printway w ON w.printwayid = a.printwayid WHERE a.staffid = ?");
    s.bind(1, staffId);
    s.step();
    std::string rights;
    Statement codes = c.prepare("SELECT tablecode FROM xt_authoritydetail WHERE staffid = ? ORDER BY tablecode");
    codes.bind(1, staffId);
    while (codes.step())
        rights += (rights.empty() ? "" : ",") + codes.text(0);
    Json r;
    r["myresult"] = "0";
    r["msg"] = "";
    r["rightname"] = op.admin ? "管理员权限" : "普通权限";
    r["rightdetail"] = rights;
    r["leavemin"] = s.integer(0);
    r["departmentid"] = s.integer(1);
    r["departmentname"] = s.text(2);
    r["printwayid"] = s.integer(3);
    r["printwayname"] = s.text(4);
    Transaction t(c);
    recordLogin(c, ctx, staffId, status);
    t.commit();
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
    const Operator actor = MethodContext::operatorOf(c, ctx.int32("oldopid"));
    const int target = ctx.int32("newopid");
    const long long editflag = ctx.integer("editflag");
    Transaction t(c);
    if (editflag == 0 || editflag == 1) {
        MethodContext::requireAdmin(actor);
        Statement exists = c.prepare("SELECT 1 FROM aa_staff WHERE staffid = ?");
        exists.bind(1, target);
        if (!exists.step())
            throw MethodError("该员工不存在！");
        // A reset always empties the password, whatever the boxes held.
        storePassword(c, target, std::string());
        AuditLog::write(c, actor.id, 3, target, {}, "重置密码");
    } else {
        if (target != actor.id)
            throw MethodError("只能修改自己的密码！");
        if (!Passwords::verify(storedHash(c, actor.id), ctx.text("oldpwd")))
            throw MethodError("原密码错误，请重新输入！");
        storePassword(c, actor.id, ctx.text("newpwd"));
        AuditLog::write(c, actor.id, 3, actor.id, {}, "修改密码");
    }
    t.commit();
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
