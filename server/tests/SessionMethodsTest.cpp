// Handshake, log-in lists, log-in, log-out, owner company and passwords, with
// the bodies exactly as the client writes them.

#include "ServerFixture.h"

#include "Access.h"
#include "PasswordChangeOnly.h"
#include "Passwords.h"

#include <filesystem>
#include <fstream>

namespace servertest {
namespace {

// Drives the server's log-in methods through their JSON bodies and checks both the replies and
// what lands in the database. loginBody and pwdBody build the two long bodies; post and msg send
// them with no token named, while postWith and msgWith take the session token as an argument,
// which the password-reset tests need to tell sessions apart. Steps inside a test build on each
// other: a password set by XT_LoginPWD is proved by a following XT_LoginUser. The last two tests
// leave the fixture aside and open a Database on a temporary folder.
class SessionMethods : public ServerFixture
{
};

TEST_F(SessionMethods, HandshakeAnswersTheBuildAndVersions)
{
    const Json r = post("AA_LinkSrv", R"({"loginflag":"0","cltpwd":""})");
    EXPECT_EQ(r["linkstatus"], "ok");
    EXPECT_EQ(r["srv_version"], "2023090101");
    EXPECT_EQ(r["srv_sys_dbver"], "8");
    EXPECT_EQ(r["srv_act_dbver"], "8");
    EXPECT_EQ(r["srv_status"], "1");
    EXPECT_EQ(r["srv_pwd"], "1");
}

class VerifiedHandshake : public ServerFixture
{
protected:
    void SetUp() override
    {
        // Set before the base set-up, which has to find the option already in place.
        // SessionMethods leaves it alone, and there an empty cltpwd gets srv_pwd 1.
        m_options.verifyCode = "abc123";
        ServerFixture::SetUp();
    }
};

// The code has to match as a whole: abc12, one character short, is refused like an empty one.
TEST_F(VerifiedHandshake, AWrongVerificationCodeIsRefusedWithSrvPwdZero)
{
    EXPECT_EQ(post("AA_LinkSrv", R"({"loginflag":"0","cltpwd":"abc12"})")["srv_pwd"], "0");
    EXPECT_EQ(post("AA_LinkSrv", R"({"loginflag":"0","cltpwd":""})")["srv_pwd"], "0");
    EXPECT_EQ(post("AA_LinkSrv", R"({"loginflag":"0","cltpwd":"abc123"})")["srv_pwd"], "1");
}

// With loadflag 0 the reply lists account sets. The column list is compared as a vector, so a
// changed order fails as well as a missing column.
TEST_F(SessionMethods, AccountSetListAnswersOkWithRows)
{
    const Json r = post("AA_GetLoginData", Ascii(R"({"loginflag":"0","accountid":0,"opid":0,"loadflag":0,"condition":"a.useflag=0 and  1=1"})"));
    EXPECT_EQ(r["msg"], "ok");
    const Rows rows = rowsOf(r["datacontent"]);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"sysinfoid", "accountname"}));
    EXPECT_EQ(rows.at(0, "accountname"), "演示账套");
    EXPECT_EQ(rows.at(1, "accountname"), "演示账套二");
}

// The doubled quote is the SQL spelling of O'Neil, so the search runs as ordinary text and matches
// no account set. An empty result still names its two columns.
TEST_F(SessionMethods, AccountSetSearchWithAQuoteFindsNothingAndBreaksNothing)
{
    const Json r = post("AA_GetLoginData", Ascii(R"({"loginflag":"0","accountid":0,"opid":0,"loadflag":0,"condition":"a.useflag=0 and  a.accountname like '%O''Neil%'"})"));
    EXPECT_EQ(r["msg"], "ok");
    const Rows rows = rowsOf(r["datacontent"]);
    EXPECT_TRUE(rows.rows.empty());
    EXPECT_EQ(rows.columns.size(), 2u);
}

TEST_F(SessionMethods, OperatorListOfAnAccountSetWithTheFilterOfThreeFragments)
{
    // One search text stands in four places: the operator's tablecode, name and namecode, and the
    // name from b. Here 张 leaves one row, 张三.
    const std::string cond = "a.loginflag_p=1 and  (a.tablecode like '%张%' or  (a.name like '%张%' or a.namecode like '%张%') or b.name like '%张%')";
    const Json r = post("AA_GetLoginData", Ascii(R"({"loginflag":"0","accountid":1,"opid":0,"loadflag":1,"condition":")" + cond + R"("})"));
    EXPECT_EQ(r["msg"], "ok");
    const Rows rows = rowsOf(r["datacontent"]);
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"staffid", "tablecode", "name", "namecode", "by_department", "gly_flag"}));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.at(0, "name"), "张三");
    EXPECT_EQ(rows.at(0, "by_department"), "销售部");
}

// status goes in without quotes, so the caller picks the JSON type: 1 gives a number, "1" with its
// own quotes a string. pwd is pasted in as it is and so must hold no quote or backslash. The last
// literal uses the ~ delimiter because its text contains )" after the build number, which would
// end a plain raw string.
std::string loginBody(int account, const std::string &status, int oldop, int newop, const std::string &pwd)
{
    return Ascii(R"({"loginflag":"0","accountid":)" + std::to_string(account) +
                 R"(,"loginguid":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","loginstatus":)" + status +
                 R"(,"oldopid":)" + std::to_string(oldop) + R"(,"newopid":)" + std::to_string(newop) +
                 R"(,"pwd":")" + pwd + R"~(","loginclt":"192.168.1.5[1.2.3.4]","loginmachine":"@pc@ABC@Linux@8.2.0.1(Build2023090101)"})~");
}

TEST_F(SessionMethods, LogInGivesTheRightsOfTheOperator)
{
    // Operator 2 logs in in his own name, so oldopid and newopid are equal. myresult comes back as
    // text while leavemin, departmentid and printwayid are numbers, and the comparisons below
    // would fail on the other type.
    const Json clerk = post("XT_LoginUser", loginBody(1, "1", 2, 2, "123456"));
    EXPECT_EQ(clerk["myresult"], "0");
    EXPECT_EQ(clerk["msg"], "");
    EXPECT_EQ(clerk["rightname"], "普通权限");
    EXPECT_NE(clerk["rightdetail"].get<std::string>().find("0101303"), std::string::npos);
    EXPECT_EQ(clerk["leavemin"], 30);
    EXPECT_EQ(clerk["departmentid"], 2);
    EXPECT_EQ(clerk["departmentname"], "销售部");
    EXPECT_EQ(clerk["printwayid"], 1);
    EXPECT_EQ(clerk["printwayname"], "前台打印机");

    const Json admin = post("XT_LoginUser", loginBody(1, "3", 1, 1, "admin123"));
    EXPECT_EQ(admin["myresult"], "0");
    EXPECT_EQ(admin["rightname"], "管理员权限");
    // Mode 4 sends the status as a string.
    EXPECT_EQ(post("XT_LoginUser", loginBody(2, "\"1\"", 1, 1, "admin123"))["myresult"], "0");
}

// A refused log-in is an ordinary reply with myresult 2, a text in msg and no rights. 12345 is the
// right password short of its last digit.
TEST_F(SessionMethods, AWrongPasswordOrAnOperatorWhoMayNotLogInIsRefused)
{
    const Json wrong = post("XT_LoginUser", loginBody(1, "1", 2, 2, "12345"));
    EXPECT_EQ(wrong["myresult"], "2");
    EXPECT_FALSE(wrong["msg"].get<std::string>().empty());
    EXPECT_FALSE(wrong.contains("rightname"));
    // 李四 has no log-in flag.
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 3, 3, ""))["myresult"], "2");
    // An account set that does not exist is reported with its own text, so the client can tell it
    // from a wrong password.
    EXPECT_EQ(msg("XT_LoginUser", loginBody(9, "1", 1, 1, "admin123")), "账套不存在！");
}

TEST_F(SessionMethods, LogOutIsRecorded)
{
    // Log-out goes through XT_LoginUser too, with loginstatus -1 and an empty password. The reply
    // is not looked at; the newest row of xt_loginlog is the proof.
    post("XT_LoginUser", loginBody(1, "\"-1\"", 2, 2, ""));
    EXPECT_EQ(scalar("SELECT loginstatus FROM xt_loginlog ORDER BY loginlogid DESC LIMIT 1"), "-1");
}

TEST_F(SessionMethods, OwnerCompanyComesWithTheLoginFlagAlone)
{
    const Json r = post("XT_GetUserInfo", R"({"loginflag":"0"})");
    EXPECT_EQ(r["reg_name"], "演示科技有限公司");
    // Just the presence of these fields is checked, not their values, so the demo data may leave
    // them empty.
    for (const char *key : {"reg_linkman", "reg_tel", "reg_fax", "reg_adr", "reg_zip"})
        EXPECT_TRUE(r.contains(key)) << key;
}

// oldop is the operator who asks and newop the one whose password is meant. editflag 2 changes a
// password against the old one; 0 and 1 both reset it in the tests below. The account set is fixed
// at 1, and the texts are pasted in without escaping.
std::string pwdBody(int editflag, const std::string &oldpwd, const std::string &newpwd, int oldop, int newop,
                    const std::string &op)
{
    return Ascii(R"({"loginflag":"0","accountid":1,"editflag":)" + std::to_string(editflag) + R"(,"oldpwd":")" +
                 oldpwd + R"(","newpwd":")" + newpwd + R"(","oldopid":)" + std::to_string(oldop) +
                 R"(,"newopid":)" + std::to_string(newop) + R"(,"op":")" + op + R"("})");
}

TEST_F(SessionMethods, PasswordChangeNeedsTheOldPasswordAndIsStoredHashed)
{
    EXPECT_EQ(msg("XT_LoginPWD", pwdBody(2, "wrong", "neu", 2, 2, "张三")), "原密码错误，请重新输入！");
    // The wrong attempt comes first, so this change, made with 123456, also proves that the
    // attempt left the stored password alone.
    EXPECT_EQ(msg("XT_LoginPWD", pwdBody(2, "123456", "新密码9", 2, 2, "张三")), "");
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, "新密码9"))["myresult"], "0");
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, "123456"))["myresult"], "2");
    const std::string stored = scalar("SELECT pwdhash FROM xt_password WHERE staffid = 2");
    // rfind with position 0 can match at the start only, so a result of 0 means the stored text
    // begins with $argon2, the prefix of an encoded Argon2 hash.
    EXPECT_EQ(stored.rfind("$argon2", 0), 0u);
    EXPECT_EQ(stored.find("新密码9"), std::string::npos);
    // One's own password only.
    EXPECT_NE(msg("XT_LoginPWD", pwdBody(2, "新密码9", "x", 2, 1, "张三")), "");
}

TEST_F(SessionMethods, ResettingAPasswordIsForAdministratorsOnly)
{
    // Operator 2 asks for a reset of operator 1 and lacks the right. The log-in after it shows
    // that admin123 still stands.
    EXPECT_EQ(msg("XT_LoginPWD", pwdBody(1, "", "", 2, 1, "张三")),
              "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 1, 1, "admin123"))["myresult"], "0");
    EXPECT_EQ(msg("XT_LoginPWD", pwdBody(1, "", "", 1, 2, "管理员")), "");
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, ""))["myresult"], "0");
    // A reset empties the password even when the request carries one.
    EXPECT_EQ(msg("XT_LoginPWD", pwdBody(0, "x", "秘密", 1, 2, "管理员")), "");
    // Had the reset stored the newpwd it was sent, this log-in would succeed and the next one,
    // with the empty password, would fail.
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, "秘密"))["myresult"], "2");
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, ""))["myresult"], "0");
}

// A reset password is empty: a log-in with it says so in the reply and may
// do nothing but set a new password; once one is set the session works, and
// the next log-in with it is an ordinary one.
TEST_F(SessionMethods, AResetPasswordLogsInOnlyToSetANewOne)
{
    using server::PasswordChangeOnly;
    // The starting point for comparison: with a password of his own the same operator gets
    // mustchangepwd 0.
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, "123456"))["mustchangepwd"], 0);
    ASSERT_EQ(msg("XT_LoginPWD", pwdBody(1, "", "", 1, 2, "管理员")), "");
    // Each call passes an empty token and so opens a session of its own. The checks are EXPECT
    // because a lambda that returns a value cannot hold gtest's ASSERT macros.
    auto logIn = [this] {
        const Json r = postWith("XT_LoginUser", loginBody(1, "1", 2, 2, ""), "");
        EXPECT_EQ(r["myresult"], "0");
        EXPECT_EQ(r["mustchangepwd"], 1);
        EXPECT_EQ(r["msg"], PasswordChangeOnly::notice());
        return r.value("sessiontoken", "");
    };
    const std::string token = logIn();
    // An ordinary read, sent unchanged before and after the password change, so that a different
    // answer can come from the state of the session alone.
    const std::string read = "{" + head(1, 2) +
                             R"(,"flag":0,"tablename":"aa_unit a","fldname":"*","sort":"","curpage":1,"condition":"1=1"})";
    EXPECT_EQ(msgWith("AA_GetPackData", read, token), PasswordChangeOnly::refusal());
    EXPECT_EQ(msgWith("XT_GetUserInfo", R"({"loginflag":"0"})", token), PasswordChangeOnly::refusal());
    // Neither an empty password again nor a wrong old one.
    EXPECT_EQ(msgWith("XT_LoginPWD", pwdBody(2, "", "", 2, 2, "张三"), token),
              PasswordChangeOnly::emptyPasswordRefusal());
    // The stored password is empty, so x is a wrong old password. Failed tries must not lift the
    // restriction, which the read after them checks.
    EXPECT_EQ(msgWith("XT_LoginPWD", pwdBody(2, "x", "新9", 2, 2, "张三"), token), "原密码错误，请重新输入！");
    EXPECT_EQ(msgWith("AA_GetPackData", read, token), PasswordChangeOnly::refusal());

    // The log-out notice ends such a session.
    const std::string other = logIn();
    EXPECT_EQ(msgWith("XT_LoginUser", loginBody(1, "\"-1\"", 2, 2, ""), other), "");
    // An ended session gets the log-in refusal and not the one about the password, since no
    // session is left to be restricted.
    EXPECT_EQ(msgWith("XT_LoginPWD", pwdBody(2, "", "新9", 2, 2, "张三"), other), server::Access::loginRefusal());

    // The empty old password is correct and the new one is not empty, so the change goes through.
    // The same token then reads units without a new log-in.
    EXPECT_EQ(msgWith("XT_LoginPWD", pwdBody(2, "", "新9", 2, 2, "张三"), token), "");
    EXPECT_TRUE(postWith("AA_GetPackData", read, token).contains("datacontent"));
    const Json again = postWith("XT_LoginUser", loginBody(1, "1", 2, 2, "新9"), "");
    EXPECT_EQ(again["myresult"], "0");
    EXPECT_EQ(again["mustchangepwd"], 0);
    EXPECT_EQ(again["msg"], "");
    EXPECT_EQ(postWith("XT_LoginUser", loginBody(1, "1", 2, 2, ""), "")["myresult"], "2");
}

// An administrator logged in with an empty password resets nobody's.
TEST_F(SessionMethods, AnAdministratorWithAnEmptyPasswordResetsNobody)
{
    using server::PasswordChangeOnly;
    // The administrator empties his own password first, because a log-in with an empty one gives
    // the restricted session this test needs.
    ASSERT_EQ(msg("XT_LoginPWD", pwdBody(0, "", "", 1, 1, "管理员")), "");
    const std::string token = postWith("XT_LoginUser", loginBody(1, "1", 1, 1, ""), "").value("sessiontoken", "");
    ASSERT_FALSE(token.empty());
    // Being an administrator does not help here: the restriction to setting a password wins, and
    // operator 2's 123456 still works afterwards.
    EXPECT_EQ(msgWith("XT_LoginPWD", pwdBody(1, "", "", 1, 2, "管理员"), token), PasswordChangeOnly::refusal());
    EXPECT_EQ(post("XT_LoginUser", loginBody(1, "1", 2, 2, "123456"))["myresult"], "0");
}

TEST_F(SessionMethods, NoReplyEverCarriesAPasswordOrItsHash)
{
    const std::string stored = scalar("SELECT pwdhash FROM xt_password WHERE staffid = 1");
    // The log-in itself, the staff view, the password table named outright and the pick list. A
    // request that is refused passes as well, since the loop searches the raw reply for secrets
    // and does not ask for success.
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"XT_LoginUser", loginBody(1, "1", 1, 1, "admin123")},
        {"AA_GetPackData", "{" + head() + R"(,"flag":0,"tablename":"v_aa_stafflist a","fldname":"*","sort":"staffid asc","curpage":1,"condition":"1=1"})"},
        {"AA_GetPackData", "{" + head() + R"(,"flag":0,"tablename":"xt_password a","fldname":"*","sort":"","curpage":1,"condition":""})"},
        {"AA_GetLoginData", R"({"loginflag":"0","accountid":1,"opid":0,"loadflag":1,"condition":"1=1"})"}};
    for (const auto &[method, body] : requests) {
        const std::string reply = postRaw(method, body);
        EXPECT_EQ(reply.find("admin123"), std::string::npos) << method;
        EXPECT_EQ(reply.find("argon2"), std::string::npos) << method;
        // Twenty characters from inside the hash catch a reply that carries it without its argon2
        // prefix. substr throws if the stored text is shorter than 30 characters.
        EXPECT_EQ(reply.find(stored.substr(30, 20)), std::string::npos) << method;
    }
}

TEST_F(SessionMethods, AnUnknownMethodAndABodyThatIsNoJsonGetAMessage)
{
    EXPECT_FALSE(msg("XX_Nothing", "{}").empty());
    // A session is passed so that the request gets as far as the JSON parser.
    EXPECT_EQ(msgWith("AA_GetPackData", "not json", sessionOf(1, 1)), "请求格式错误！");
    // Without a session the body is not even read.
    EXPECT_EQ(msgWith("AA_GetPackData", "not json", ""), server::Access::loginRefusal());
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

TEST_F(SessionMethods, TheReplyEnvelopeIsAsciiWithEscapes)
{
    // Compared as raw text, so the order of the fields, the empty msg and the lack of blanks are
    // all part of the check.
    EXPECT_EQ(postRaw("AA_LinkSrv", R"({"loginflag":"0","cltpwd":""})"),
              R"({"result":[{"linkstatus":"ok","srv_version":"2023090101","srv_sys_dbver":"8","srv_act_dbver":"8","srv_status":"1","srv_pwd":"1","msg":""}]})");
    // A refusal's text travels as \u escapes.
    EXPECT_EQ(postRaw("AA_Delete1", "{" + head(1, 2) + R"(,"tbname":"xt_log","condition":"logid=1"})"),
              R"({"result":[{"msg":"\u64cd\u4f5c\u88ab\u963b\u6b62\uff01\r\n\u539f\u56e0\uff1a\u60a8\u6ca1\u6709\u6b64\u9879\u6743\u9650\uff01\r\n\u5efa\u8bae\uff1a\u589e\u52a0\u7ba1\u7406\u5458\u6743\u9650\uff01"}]})");
}

TEST(NewDataFolder, GetsOneAccountSetAndAnAdministratorWithAPrintedPassword)
{
    testsupport::TempDir dir;
    server::Database db(dir.path().toStdString() + "/fresh");
    // The first opening of an empty folder sets it up and returns one line, which holds the
    // initial password.
    const auto log = db.open(false);
    ASSERT_EQ(log.size(), 1u);
    const std::string marker = "初始密码：";
    const auto at = log[0].find(marker);
    ASSERT_NE(at, std::string::npos);
    // find and size both count bytes, so at + marker.size() is the first byte after the marker,
    // and the password is the 12 bytes from there.
    const std::string password = log[0].substr(at + marker.size(), 12);
    ASSERT_EQ(db.accountSets().size(), 1u);
    server::Connection c = db.account(1);
    server::Statement s = c.prepare("SELECT pwdhash FROM xt_password WHERE staffid = 1");
    ASSERT_TRUE(s.step());
    EXPECT_TRUE(server::Passwords::verify(s.text(0), password));
    EXPECT_FALSE(server::Passwords::verify(s.text(0), ""));
    // Opening again changes nothing and prints nothing.
    server::Database again(dir.path().toStdString() + "/fresh");
    EXPECT_TRUE(again.open(true).empty());
    EXPECT_EQ(again.accountSets().size(), 1u);
}

TEST(DataFolder, PartialFilesOfWritesThatNeverEndedAreRemovedAtTheNextStart)
{
    testsupport::TempDir dir;
    const std::filesystem::path folder = dir.path().toStdString() + "/d";
    {
        // The inner block destroys this Database before the leftovers are laid down, so the later
        // one starts on a folder nobody has open.
        server::Database db(folder.string());
        db.open(false);
    }
    auto make = [](const std::filesystem::path &file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    // One leftover for each of the three places: attachments, print files and backups.
    const std::filesystem::path partial[] = {folder / "files/attach/a.jpg.part", folder / "files/print/t.fr3.part",
                                             folder / "backup/account1_1.db.part"};
    for (const auto &file : partial)
        make(file);
    // The counter-check: a finished file beside a.jpg.part must survive, so the removal may not
    // simply empty the folder.
    make(folder / "files/attach/whole.jpg");
    server::Database again(folder.string());
    again.open(false);
    for (const auto &file : partial)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(folder / "files/attach/whole.jpg"));
}

} // namespace
} // namespace servertest
