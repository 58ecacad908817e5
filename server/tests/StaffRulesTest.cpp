// What the server decides about staff members and their rights whatever the
// client sends: who may change rights (never his own), who may make an
// administrator or reset a password, the rights copy, and which staff rows
// may not be deleted.

#include "Access.h"
#include "Passwords.h"
#include "ServerFixture.h"

#include <functional>

namespace servertest {
namespace {

using server::Access;

// Demo staff: 1 管理员 (the only administrator), 2 张三 (operator, on receipts,
// without the rights right), 3 李四, 4 王五, 5 赵六. The set-up makes 李四 an
// operator holding the rights right and the staff delete right, and 王五 an
// operator without them.
class StaffRules : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(update("loginflag_p=1", 3, 1), "");
        ASSERT_EQ(update("loginflag_p=1", 4, 1), "");
        ASSERT_EQ(editRights(3, {"0102403", "0100304", "0100305"}, {}, 1), "");
    }

    std::string update(const std::string &set, int staff, int opid)
    {
        return msg("AA_Update1", Ascii("{" + head(1, opid) + R"(,"tbname":"aa_staff","fldcontent":")" + set +
                                       R"(","checkid":"staffid=)" + std::to_string(staff) +
                                       R"(","checkfld":"staffid<0","condition":"staffid=)" + std::to_string(staff) +
                                       R"("})"));
    }
    // The staff editor's save of an existing staff member: the set text and the rights change set.
    std::string editMulit(int staff, const std::string &set, const std::vector<std::string> &grants,
                          const std::vector<std::string> &deletes, int opid)
    {
        std::string body = "{" + head(1, opid) + R"(,"updateflag":"2","tbcnt":1,"tbname":"aa_staff","fldname":"",)" +
                           R"("fldcontent":")" + set + R"(","condition":"staffid=)" + std::to_string(staff) +
                           R"(","repeat":"员工编号","tbid":"staffid","checkid":"staffid=)" + std::to_string(staff) +
                           R"(","checkfld":"staffid<0","m_tbid":)" + std::to_string(staff) +
                           R"(,"billflag":0,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail")" +
                           R"(,"insertcnt0":)" + std::to_string(grants.size());
        for (size_t i = 0; i < grants.size(); ++i)
            body += R"(,"insertdata)" + std::to_string(i) + R"(":["tablecode","')" + grants[i] +
                    R"('","authoritydetailid=0","","authoritydetailid"])";
        body += R"(,"editcnt0":0,"delcnt0":)" + std::to_string(deletes.size());
        for (size_t i = 0; i < deletes.size(); ++i)
            body += R"(,"deldata)" + std::to_string(i) + R"(":[")" + deletes[i] + R"("])";
        return msg("AA_EditMulit", Ascii(body + "}"));
    }
    // The staff editor's save of a new staff member (without rights rows).
    Json addMember(const std::string &fields, const std::string &values, int opid)
    {
        return post("AA_EditMulit",
                    Ascii("{" + head(1, opid) + R"(,"updateflag":"1","tbcnt":0,"tbname":"aa_staff","fldname":")" +
                          fields + R"(","fldcontent":")" + values +
                          R"(","condition":"1=0","repeat":"员工编号","tbid":"staffid","checkid":"","checkfld":"",)"
                          R"("m_tbid":0,"billflag":0,"billid":"3","referbillid":"0"})"));
    }
    std::string addMemberMsg(const std::string &fields, const std::string &values, int opid)
    {
        const Json r = addMember(fields, values, opid);
        return r.value("msg", std::string("<no msg>"));
    }
    std::string editRights(int staff, const std::vector<std::string> &grants, const std::vector<std::string> &deletes,
                           int opid)
    {
        return editMulit(staff, "updatetime='2026-01-01 00:00:00',updateopid=" + std::to_string(opid), grants,
                         deletes, opid);
    }
    std::string copy(int source, const std::vector<std::string> &targets, int opid)
    {
        std::string body = "{" + head(1, opid) + R"(,"souid":)" + std::to_string(source) +
                           R"(,"rowcnt":)" + std::to_string(targets.size());
        for (size_t i = 0; i < targets.size(); ++i)
            body += R"(,"insertdata)" + std::to_string(i) + R"(":[")" + targets[i] + R"("])";
        return msg("XT_RightCopy", body + "}");
    }
    std::string resetPassword(int staff, int opid)
    {
        return msg("XT_LoginPWD", Ascii(R"({"loginflag":"0","accountid":1,"editflag":1,"oldpwd":"","newpwd":"",)"
                                        R"("oldopid":)" + std::to_string(opid) + R"(,"newopid":)" +
                                        std::to_string(staff) + R"(,"op":"x"})"));
    }
    std::string remove(const std::string &condition, int opid)
    {
        return msg("AA_Delete1",
                   Ascii("{" + head(1, opid) + R"(,"tbname":"aa_staff","condition":")" + condition + R"("})"));
    }
    std::string codesOf(int staff)
    {
        std::string codes;
        for (const auto &row : query("SELECT tablecode FROM xt_authoritydetail WHERE staffid=" + std::to_string(staff) +
                                     " ORDER BY tablecode"))
            codes += (codes.empty() ? "" : ",") + row[0];
        return codes;
    }
};

TEST_F(StaffRules, WhoMayDoWhatToWhom)
{
    struct Case
    {
        const char *what;
        std::function<std::string()> request;
        bool allowed;
    };
    const std::string zhangsRow = scalar("SELECT authoritydetailid FROM xt_authoritydetail WHERE staffid=2 LIMIT 1");
    const std::vector<Case> cases = {
        {"an operator without the rights right grants rights",
         [&] { return editRights(5, {"0100102"}, {}, 2); }, false},
        {"a holder of the rights right grants rights to another", [&] { return editRights(5, {"0100102"}, {}, 3); },
         true},
        {"a holder of the rights right grants rights to himself", [&] { return editRights(3, {"0100102"}, {}, 3); },
         false},
        {"a holder of the rights right withdraws one of his own",
         [&] { return editRights(3, {}, {"authoritydetailid=" + scalar("SELECT max(authoritydetailid) FROM "
                                                                         "xt_authoritydetail WHERE staffid=3")},
                                 3); },
         false},
        {"the administrator grants rights to himself", [&] { return editRights(1, {"0100102"}, {}, 1); }, false},
        {"the administrator grants rights to another", [&] { return editRights(4, {"0100102"}, {}, 1); }, true},
        {"a holder of the rights right makes an administrator",
         [&] { return editMulit(5, "gly_flag=1,updateopid=3", {}, {}, 3); }, false},
        {"the administrator makes an administrator",
         [&] { return editMulit(5, "gly_flag=1,updateopid=1", {}, {}, 1); }, true},
        {"the administrator unmakes it again", [&] { return editMulit(5, "gly_flag=0,updateopid=1", {}, {}, 1); },
         true},
        {"copy rights to two operators", [&] { return copy(2, {"4", "5"}, 3); }, true},
        {"copy rights without the rights right", [&] { return copy(2, {"5"}, 4); }, false},
        {"copy rights onto oneself", [&] { return copy(2, {"3"}, 3); }, false},
        {"copy rights onto the administrator", [&] { return copy(2, {"1"}, 3); }, false},
        {"copy rights onto the source", [&] { return copy(2, {"2"}, 3); }, false},
        {"copy rights onto nobody known", [&] { return copy(2, {"99"}, 3); }, false},
        {"copy rights from nobody known", [&] { return copy(99, {"5"}, 3); }, false},
        {"copy rights with a forged target", [&] { return copy(2, {"5 or 1=1"}, 3); }, false},
        {"copy rights with a forged count", [&] { return copy(2, {}, 3) + msg("XT_RightCopy", "{" + head(1, 3) +
                                                                                 R"(,"souid":2,"rowcnt":2,"insertdata0":["5"]})"); },
         false},
        {"an operator resets a password", [&] { return resetPassword(5, 3); }, false},
        {"the administrator resets a password", [&] { return resetPassword(5, 1); }, true},
        {"the administrator deletes himself", [&] { return remove("staffid=1", 1); }, false},
        {"a staff member on receipts is deleted", [&] { return remove("staffid=2", 1); }, false},
        {"the last administrator is deleted", [&] { return remove("staffid=1", 3); }, false},
        {"a delete of several staff members without receipts", [&] { return remove("staffid>3", 3); }, true},
        {"a delete reaching the operator himself", [&] { return remove("staffid>=1", 3); }, false},
    };
    for (const Case &c : cases) {
        const std::string before = snapshot();
        const std::string result = c.request();
        if (c.allowed) {
            EXPECT_EQ(result, "") << c.what;
        } else {
            EXPECT_NE(result, "") << c.what;
            EXPECT_EQ(snapshot(), before) << c.what << ": " << result;
        }
    }
    // 张三's row was never touched by the changes of others.
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_authoritydetail WHERE authoritydetailid=" + zhangsRow), "1");
}

TEST_F(StaffRules, RightsRowsBelongToTheSavedStaffMember)
{
    // A deletion naming another member's row is refused with the whole save;
    // a grant goes to the saved member only.
    const std::string before = codesOf(2);
    const std::string own = codesOf(5);
    const std::string foreign = scalar("SELECT min(authoritydetailid) FROM xt_authoritydetail WHERE staffid=2");
    EXPECT_EQ(editRights(5, {"0100902"}, {"authoritydetailid=" + foreign}, 3),
              "明细行不属于当前记录，不能删除：authoritydetailid=" + foreign);
    EXPECT_EQ(codesOf(2), before);
    EXPECT_EQ(codesOf(5), own);
    ASSERT_EQ(editRights(5, {"0100902"}, {}, 3), "");
    EXPECT_EQ(codesOf(2), before);
    EXPECT_EQ(codesOf(5), "0100902");
    // A grant that names a staff column is refused as a whole.
    EXPECT_NE(msg("AA_EditMulit",
                  Ascii("{" + head(1, 3) + R"(,"updateflag":"2","tbcnt":1,"tbname":"aa_staff","fldname":"","fldcontent":"","condition":"staffid=5","repeat":"员工编号","tbid":"staffid","checkid":"staffid=5","checkfld":"staffid<0","m_tbid":5,"billflag":0,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":1,"insertdata0":["staffid,tablecode","3,'0100102'","authoritydetailid=0","","authoritydetailid"],"editcnt0":0,"delcnt0":0})")),
              "");
    EXPECT_EQ(codesOf(3), "0100304,0100305,0102403");
}

TEST_F(StaffRules, TheCopyReplacesTheTargetsRights)
{
    ASSERT_EQ(editRights(5, {"0101802", "0101803"}, {}, 1), "");
    ASSERT_EQ(copy(2, {"4", "5"}, 3), "");
    EXPECT_EQ(codesOf(4), codesOf(2));
    EXPECT_EQ(codesOf(5), codesOf(2));
    EXPECT_EQ(codesOf(3), "0100304,0100305,0102403");
    // A source without rights leaves its targets without rights.
    ASSERT_EQ(copy(5, {}, 3), "");
    ASSERT_EQ(copy(1, {"5"}, 3), "");
    EXPECT_EQ(codesOf(5), "");
}

TEST_F(StaffRules, NoWriteLeavesTheAccountSetWithoutAnAdministratorWhoMayLogIn)
{
    const std::string lastOne = "不能取消、停用或删除最后一个可以登录的管理员！";
    struct Case
    {
        const char *what;
        std::function<std::string()> request;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"AA_Update1 clears his administrator flag", [&] { return update("gly_flag=0", 1, 1); }, lastOne},
        {"AA_Update1 disables him", [&] { return update("useflag=1", 1, 1); }, lastOne},
        {"AA_Update1 takes his log-in flag", [&] { return update("loginflag_p=0,loginflag_m=0", 1, 1); }, lastOne},
        {"AA_Update1 with a condition reaching every row", [&] {
             return msg("AA_Update1", Ascii("{" + head(1, 1) + R"(,"tbname":"aa_staff","fldcontent":"gly_flag=0",)"
                                                              R"("checkid":"staffid>0","checkfld":"staffid<0","condition":"staffid>0"})"));
         }, lastOne},
        {"AA_EditMulit clears his administrator flag", [&] { return editMulit(1, "gly_flag=0", {}, {}, 1); }, lastOne},
        {"AA_EditMulit disables him", [&] { return editMulit(1, "useflag=1", {}, {}, 1); }, lastOne},
        {"AA_EditMulit takes his log-in flag", [&] { return editMulit(1, "loginflag_p=0,loginflag_m=0", {}, {}, 1); },
         lastOne},
        // Staff rows are added by the staff editor only, never by the generic insert.
        {"AA_Insert1 adds a staff row", [&] {
             return msg("AA_Insert1", Ascii("{" + head(1, 1) + R"(,"tbname":"aa_staff","fldname":"tablecode,name,gly_flag",)"
                                                              R"("fldcontent":"'A9','插入',1","condition":"1=0","repeat":"员工",)"
                                                              R"("tbid":"staffid","billflag":0,"billid":0,"referbillid":0})"));
         }, "不允许的操作：不能在aa_staff中新增"},
    };
    for (const Case &c : cases) {
        const std::string before = snapshot();
        EXPECT_EQ(c.request(), c.refusal) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
    // The delete names him in its own refusal.
    const std::string before = snapshot();
    EXPECT_EQ(remove("staffid=1", 3), "不能删除最后一个管理员【管理员】！");
    EXPECT_EQ(snapshot(), before);
    // XT_RightCopy changes rights rows only: the administrator stays one and
    // logs in.
    EXPECT_NE(copy(2, {"1"}, 1), lastOne);
    EXPECT_EQ(scalar("SELECT gly_flag FROM aa_staff WHERE staffid=1"), "1");
    // A second administrator who may log in, made by the staff editor, lets
    // the first one go; the second then is the last.
    ASSERT_EQ(addMemberMsg("tablecode,name,gly_flag,useflag,loginflag_p", "'A2','第二管理员',1,0,1", 1), "");
    const int second = std::stoi(scalar("SELECT staffid FROM aa_staff WHERE tablecode='A2'"));
    EXPECT_EQ(update("gly_flag=0", 1, 1), "");
    EXPECT_EQ(update("useflag=1", second, second), lastOne);
    // A disabled administrator or one who may not log in does not count.
    ASSERT_EQ(addMemberMsg("tablecode,name,gly_flag,useflag,loginflag_p", "'A3','停用管理员',1,1,1", second), "");
    ASSERT_EQ(addMemberMsg("tablecode,name,gly_flag,useflag,loginflag_p", "'A4','不登录管理员',1,0,0", second), "");
    EXPECT_EQ(update("gly_flag=0", second, second), lastOne);
}

TEST_F(StaffRules, AnOrdinaryOperatorNeverCreatesAnAdministratorRow)
{
    // 李四 holds the staff rights (add granted here) but is no administrator.
    ASSERT_EQ(editRights(3, {"0100303"}, {}, 1), "");
    const std::string before = snapshot();
    EXPECT_EQ(addMemberMsg("tablecode,name,gly_flag,loginflag_p", "'X1','冒充',1,1", 3), Access::administratorRefusal());
    EXPECT_EQ(addMemberMsg("tablecode,name,gly_flag", "'X2','冒充',2", 3), "字段gly_flag只能是0或1！");
    // Nor by the generic insert, which takes no staff rows from anyone.
    EXPECT_NE(msg("AA_Insert1", Ascii("{" + head(1, 3) + R"(,"tbname":"aa_staff","fldname":"tablecode,name,gly_flag",)"
                                                        R"("fldcontent":"'X4','冒充',1","condition":"1=0","repeat":"员工",)"
                                                        R"("tbid":"staffid","billflag":0,"billid":0,"referbillid":0})")),
              "");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(addMemberMsg("tablecode,name,gly_flag", "'X3','普通',0", 3), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_staff WHERE ifnull(gly_flag,0)<>0"), "1");
}

TEST_F(StaffRules, TheServerStampsTheAuditColumnsOfStaffRows)
{
    auto stamp = [this](int staff) {
        return scalar("SELECT (updatetime > '2025') || '/' || updateopid FROM aa_staff WHERE staffid=" +
                      std::to_string(staff));
    };
    // The client's own values are overwritten by the server's clock and the session.
    ASSERT_EQ(update("remark='x',updatetime='2000-01-01 00:00:00',updateopid=99", 5, 1), "");
    EXPECT_EQ(stamp(5), "1/1");
    ASSERT_EQ(editMulit(4, "remark='y',updatetime='2000-01-01 00:00:00',updateopid=1", {}, {}, 3), "");
    EXPECT_EQ(stamp(4), "1/3");
    const Json r = addMember("tablecode,name,updatetime,updateopid", "'N1','新人','2000-01-01 00:00:00',99", 1);
    ASSERT_EQ(r.value("msg", std::string("<none>")), "");
    EXPECT_EQ(stamp(static_cast<int>(r["tbid"].get<long long>())), "1/1");
}

// The log-in, the log-in dialog's pick list and the last-administrator rule
// share one definition of an enabled administrator who can log in: one who has
// resigned, or whom the pick list does not offer, neither logs in nor is
// listed, nor does he keep the last one who can from being deleted.
TEST_F(StaffRules, AnAdministratorWhoCannotLogInDoesNotCountAsTheLastOne)
{
    const std::string password = server::Passwords::hash("pw-9");
    auto listed = [this] {
        const Json r = postWith("AA_GetLoginData", Ascii(R"({"loginflag":"0","accountid":1,"opid":0,"loadflag":1,)"
                                                         R"("condition":"a.loginflag_p=1 and  1=1"})"),
                                "");
        const Rows rows = rowsOf(r["datacontent"]);
        for (size_t i = 0; i < rows.rows.size(); ++i)
            if (rows.at(i, "staffid") == "9")
                return true;
        return false;
    };
    auto logsIn = [this] {
        const Json r = postWith("XT_LoginUser",
                                Ascii(R"({"loginflag":"0","accountid":1,"loginguid":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}",)"
                                      R"("loginstatus":1,"oldopid":9,"newopid":9,"pwd":"pw-9","loginclt":"127.0.0.1",)"
                                      R"("loginmachine":"@pc@T@Linux@8.2"})"),
                                "");
        return r.contains("sessiontoken");
    };
    struct Case
    {
        const char *what;
        const char *flags;
    };
    const std::vector<Case> cases = {
        {"resigned", "useflag=1, loginflag_p=1, loginflag_m=0"},
        {"not offered by the pick list", "useflag=0, loginflag_p=0, loginflag_m=1"},
    };
    execute("INSERT INTO aa_staff (staffid, tablecode, name, gly_flag) VALUES (9, 'YG0009', '另一管理员', 1)");
    execute("INSERT INTO xt_password (staffid, pwdhash) VALUES (9, '" + password + "')");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        execute(std::string("UPDATE aa_staff SET ") + c.flags + " WHERE staffid = 9");
        const std::string before = snapshot();
        EXPECT_EQ(remove("staffid=1", 3), "不能删除最后一个管理员【管理员】！");
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(listed());
        EXPECT_FALSE(logsIn());
    }
    // Enabled and offered, the same member is listed, logs in and lets the
    // first one go (by his own hand: only administrators delete administrators).
    execute("UPDATE aa_staff SET useflag=0, loginflag_p=1 WHERE staffid = 9");
    EXPECT_TRUE(listed());
    EXPECT_TRUE(logsIn());
    EXPECT_EQ(remove("staffid=1", 9), "");
}

TEST_F(StaffRules, AStaffMemberWithoutReceiptsGoesAndTheAdministratorStaysWhileAnotherIsLeft)
{
    EXPECT_EQ(remove("staffid=5", 3), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_staff WHERE staffid=5"), "0");
    // With a second administrator able to log in, the first may go (by him).
    ASSERT_EQ(editMulit(4, "gly_flag=1,updateopid=1", {}, {}, 1), "");
    EXPECT_EQ(remove("staffid=1", 4), "");
}

} // namespace
} // namespace servertest
