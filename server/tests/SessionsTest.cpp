// Log-in sessions: the token a log-in answers, what a request without one
// gets, the body that names someone else, changes of operator, log-out,
// idle expiry, disabled account sets and operators, and the log-in dialog's
// pick lists before a log-in.

#include "ServerFixture.h"

#include "Access.h"
#include "SessionStore.h"

#include <chrono>

namespace servertest {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// Checks who is served by which session token, mostly by logging in through XT_LoginUser and then
// reading aa_unit with the token that came back. The bodies name an account set and operator of
// their own, and the tests play these against the ones the token was opened for. A request that
// must be refused is often framed by snapshots or row counts, so that a change made before the
// refusal shows. Some tests alter the database or the session clock in mid-test, and their later
// steps rely on that. The two SessionStore tests at the end use the class without a server.
std::string loopbackLoginBody(int account, const std::string &status, int oldop, int newop, const std::string &pwd)
{
    return Ascii(R"({"loginflag":"0","accountid":)" + std::to_string(account) +
                 R"(,"loginguid":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","loginstatus":)" + status +
                 R"(,"oldopid":)" + std::to_string(oldop) + R"(,"newopid":)" + std::to_string(newop) +
                 R"(,"pwd":")" + pwd + R"(","loginclt":"127.0.0.1","loginmachine":"@pc@T@Linux@8.2"})");
}

// The defaults fit a session of operator 2 in account set 1. For another session both numbers have
// to be passed, or the read is refused for naming someone else.
std::string unitsRead(int account = 1, int opid = 2)
{
    return "{" + ServerFixture::head(account, opid) +
           R"(,"flag":0,"tablename":"aa_unit a","fldname":"*","sort":"","curpage":1,"condition":""})";
}

class Sessions : public ServerFixture
{
protected:
    // Logs in through the method, without a token; returns the new token.
    std::string logIn(int account, int opid, const std::string &password, const std::string &token = {},
                       const std::string &status = "1", int oldop = 0)
    {
        // oldop 0 stands for no change of operator and sends opid twice. logIn(1, 1, "admin123",
        // clerk, "2", 2) sends oldopid 2 and newopid 1 instead.
        const Json r = postWith("XT_LoginUser", loopbackLoginBody(account, status, oldop ? oldop : opid, opid, password), token);
        // value with a default turns a missing field into a failed check instead of an exception.
        // The test then goes on with an empty token.
        EXPECT_EQ(r.value("myresult", ""), "0") << r.dump();
        return r.value("sessiontoken", "");
    }
    // True when the reply has rows to show. False covers every kind of refusal, so tests that care
    // about the reason compare the text from msgWith instead.
    bool reads(const std::string &token, int account = 1, int opid = 2)
    {
        return postWith("AA_GetPackData", unitsRead(account, opid), token).contains("datacontent");
    }
};

// The first token is used again after the second log-in, so two sessions of one operator live side
// by side.
TEST_F(Sessions, ALogInAnswersATokenWithoutWhichNothingIsRead)
{
    const std::string token = logIn(1, 2, "123456");
    ASSERT_EQ(token.size(), 64u);
    // No character outside the set is found, so the 64 characters are lower-case hex digits.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(logIn(1, 2, "123456"), token);

    EXPECT_TRUE(reads(token));
    const Json refused = postWith("AA_GetPackData", unitsRead(), "");
    EXPECT_EQ(refused.value("msg", ""), server::Access::loginRefusal());
    EXPECT_FALSE(refused.contains("datacontent"));
    // A forged or mangled token is no session either.
    EXPECT_FALSE(reads(std::string(64, 'a')));
    // Keeps 63 characters and swaps the last for a different one: 0 becomes 1, anything else
    // becomes 0. The token therefore differs in one place whatever its ending.
    EXPECT_FALSE(reads(token.substr(0, 63) + (token.back() == '0' ? "1" : "0")));
    EXPECT_FALSE(reads(token + "0"));
    // A refused log-in answers no token.
    const Json wrong = postWith("XT_LoginUser", loopbackLoginBody(1, "1", 2, 2, "654321"), "");
    EXPECT_EQ(wrong.value("myresult", ""), "2");
    EXPECT_FALSE(wrong.contains("sessiontoken"));
}

TEST_F(Sessions, OnlyTheHandshakeTheLogInAndThePickListsAnswerWithoutASession)
{
    EXPECT_EQ(postWith("AA_LinkSrv", R"({"loginflag":"0","cltpwd":""})", "").value("srv_pwd", ""), "1");
    EXPECT_EQ(postWith("AA_GetLoginData",
                       R"({"loginflag":"0","accountid":0,"opid":0,"loadflag":0,"condition":"a.useflag=0 and  1=1"})", "")
                  .value("msg", ""),
              "ok");
    // These methods are refused by the session check before their own rules count, so one
    // makeshift body serves for the whole list although it does not fit most of them.
    for (const std::string method :
         {"AA_GetPackData", "AA_Insert1", "AA_Update1", "AA_Delete1", "AA_EditBill", "AA_YesNoDelBill",
          "AA_EditMulit", "AA_GetFile", "PR_Print", "RE_Report", "XT_ColCfg", "XT_ColCopy", "XT_Refresh",
          "XT_BakMyData", "PR_Warn", "XT_Warn", "XT_GetUserInfo", "XT_LoginPWD"}) {
        // Taken anew for each method, so that a change is blamed on the method that made it.
        const std::string before = snapshot();
        const std::string body = "{" + head(1, 1) + R"(,"oldopid":1,"newopid":1,"editflag":0,"tbname":"aa_unit"})";
        EXPECT_EQ(msgWith(method, body, ""), server::Access::loginRefusal()) << method;
        EXPECT_EQ(snapshot(), before) << method;
    }
}

TEST_F(Sessions, ABodyNamingAnotherOperatorOrAccountSetIsRefusedAndChangesNothing)
{
    // Operator 2 in account set 1. Each case below sends this token with a body that claims a
    // different operator or account set.
    const std::string clerk = sessionOf(1, 2);
    struct Case
    {
        const char *what;
        const char *method;
        std::string body;
    };
    // The mismatch sits in different fields: opid or accountid in the head, opid as a string, and
    // oldopid and newopid for the password and log-out methods. The check has to look at all of
    // them, since the last two bodies carry no opid.
    const std::vector<Case> cases = {
        {"another opid", "AA_Insert1",
         "{" + head(1, 1) + R"(,"tbname":"aa_unit","fldname":"name","fldcontent":"'台'","condition":"name='台'","repeat":"名称","billflag":0,"billid":0})"},
        {"another account set", "AA_Insert1",
         "{" + head(2, 2) + R"(,"tbname":"aa_unit","fldname":"name","fldcontent":"'台'","condition":"name='台'","repeat":"名称","billflag":0,"billid":0})"},
        {"opid as text", "AA_Delete1", R"({"loginflag":"0","accountid":1,"opid":"1","tbname":"aa_unit","condition":"name='个'"})"},
        {"the administrator's password reset", "XT_LoginPWD",
         R"({"loginflag":"0","accountid":1,"editflag":1,"oldpwd":"","newpwd":"","oldopid":1,"newopid":1,"op":"x"})"},
        {"another operator's log-out", "XT_LoginUser", loopbackLoginBody(1, "-1", 1, 1, "")},
    };
    for (const Case &c : cases) {
        const std::string before = snapshot();
        // The system database is compared too, because a request may leave the account set alone
        // and still write there.
        const std::string systemBefore = snapshot(0);
        EXPECT_EQ(msgWith(c.method, Ascii(c.body), clerk), server::Access::sessionRefusal()) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_EQ(snapshot(0), systemBefore) << c.what;
    }
    EXPECT_TRUE(reads(clerk)); // the session itself goes on
}

TEST_F(Sessions, AChangeOfOperatorOrAccountSetGetsANewTokenAndEndsTheOldOne)
{
    const std::string clerk = logIn(1, 2, "123456");
    // The clerk's token goes along with the administrator's log-in. That is what ties the two
    // together: the old session ends and a new token takes its place.
    const std::string admin = logIn(1, 1, "admin123", clerk, "2", 2);
    ASSERT_FALSE(admin.empty());
    EXPECT_NE(admin, clerk);
    EXPECT_FALSE(reads(clerk));
    EXPECT_TRUE(reads(admin, 1, 1));
    EXPECT_FALSE(reads(admin, 1, 2)); // the new token speaks for the new operator only

    // A change of account set (status "1" as text) moves the session there.
    const std::string second = logIn(2, 1, "admin123", admin, "\"1\"");
    EXPECT_FALSE(reads(admin, 1, 1));
    EXPECT_TRUE(reads(second, 2, 1));
    EXPECT_FALSE(reads(second, 1, 1));

    // A log-in refused keeps the session that asked.
    EXPECT_EQ(postWith("XT_LoginUser", loopbackLoginBody(2, "2", 1, 1, "wrong"), second).value("myresult", ""), "2");
    EXPECT_TRUE(reads(second, 2, 1));
}

TEST_F(Sessions, TheLogOutNoticeEndsItsOwnSessionOnly)
{
    const std::string first = logIn(1, 2, "123456");
    const std::string other = logIn(1, 2, "123456"); // the same operator on another machine
    // Counted before the notice without a token, which must be refused and also leave no row in
    // the log.
    const std::string logs = scalar("SELECT count(*) FROM xt_loginlog");
    EXPECT_EQ(msgWith("XT_LoginUser", loopbackLoginBody(1, "\"-1\"", 2, 2, ""), ""), server::Access::loginRefusal());
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_loginlog"), logs);

    EXPECT_EQ(msgWith("XT_LoginUser", loopbackLoginBody(1, "\"-1\"", 2, 2, ""), first), "");
    // The newest log row joins status and operator into one text, so -1/2 proves both at once: a
    // log-out, and that of operator 2.
    EXPECT_EQ(scalar("SELECT loginstatus || '/' || staffid FROM xt_loginlog ORDER BY loginlogid DESC LIMIT 1"), "-1/2");
    EXPECT_FALSE(reads(first));
    EXPECT_TRUE(reads(other));
}

// Two equal sessions are opened and one is left unused, so the difference at 22 hours can come
// from use alone.
TEST_F(Sessions, ASessionIdleForLongerThanTheLimitEnds)
{
    auto now = std::chrono::steady_clock::now();
    // The store reads the local variable by reference, so adding hours to now moves its clock
    // without waiting. It is set before the sessions are opened so that their times are measured
    // on it.
    m_server->sessions().setClock([&now] { return now; });
    EXPECT_EQ(m_server->sessions().idleLimit(), hours(12));
    const std::string used = sessionOf(1, 2);
    const std::string idle = sessionOf(1, 2);
    now += hours(11);
    EXPECT_TRUE(reads(used));
    // 22 hours after the log-in: used was last read at 11 hours and has been idle for 11, under
    // the limit of 12, while idle has been so for 22.
    now += hours(11);
    EXPECT_TRUE(reads(used)); // each request starts the idle time again
    EXPECT_FALSE(reads(idle));
    // used was last read at 22 hours, so one minute past the limit ends it too, although it had
    // been in steady use.
    now += hours(12) + minutes(1);
    EXPECT_FALSE(reads(used));
}

TEST_F(Sessions, ADisabledAccountSetServesNothing)
{
    const std::string token = sessionOf(2, 1);
    EXPECT_TRUE(reads(token, 2, 1));
    // Written straight into the system database while a session is open. useflag 1 means disabled,
    // and the open session has to notice it at its next request.
    execute("UPDATE xt_sysinfo SET useflag = 1 WHERE sysinfoid = 2", 0);
    EXPECT_EQ(msgWith("AA_GetPackData", unitsRead(2, 1), token), "账套已停用！");
    EXPECT_FALSE(reads(token, 2, 1));
    const Json login = postWith("XT_LoginUser", loopbackLoginBody(2, "1", 1, 1, "admin123"), "");
    EXPECT_EQ(login.value("myresult", ""), "2");
    EXPECT_FALSE(login.contains("sessiontoken"));
    const Json list = postWith("AA_GetLoginData",
                               R"({"loginflag":"0","accountid":0,"opid":0,"loadflag":0,"condition":"a.useflag=0 and  1=1"})", "");
    // Two account sets are in the demo data, so one row means the disabled one has left the list.
    EXPECT_EQ(rowsOf(list.value("datacontent", "")).rows.size(), 1u);
    // The operators of a disabled set are not listed either, even when the client asks for set 2
    // by number.
    EXPECT_FALSE(postWith("AA_GetLoginData",
                          R"({"loginflag":"0","accountid":2,"opid":0,"loadflag":1,"condition":"a.loginflag_p=1 and  1=1"})", "")
                     .contains("datacontent"));
    EXPECT_TRUE(reads(sessionOf(1, 2))); // the other account set serves on
}

TEST_F(Sessions, AnOperatorDisabledAfterHisLogInIsServedNoMore)
{
    const std::string token = sessionOf(1, 2);
    EXPECT_TRUE(reads(token));
    // The row is changed behind the session's back. The read that worked a moment ago now fails,
    // so the operator's state is looked up again after the log-in.
    execute("UPDATE aa_staff SET useflag = 1 WHERE staffid = 2", 1);
    EXPECT_EQ(msgWith("AA_GetPackData", unitsRead(), token), "操作员不存在或已停用，请重新登录！");
}

// The pick lists answer before a log-in, but only the conditions the log-in
// dialog builds: the search text is taken out and bound, never run.
TEST_F(Sessions, ThePickListsAnswerTheDialogsOwnConditionsAndRefuseOthers)
{
    struct Case
    {
        int loadflag;
        std::string condition;
        int rows; // -1: refused
    };
    // In the case with x'' or 1=1 or '' the doubled quotes keep everything inside one literal, so
    // it is searched for and finds 0 rows. With '%x%' or (select ...) the literal ends early and
    // the condition is refused. Also refused are four fragments that do not hold the same text,
    // such as a and b, and a condition sent with the other list's loadflag.
    const std::vector<Case> cases = {
        {0, "a.useflag=0", 2},
        {0, "a.useflag=0 and  1=1", 2},
        {0, "a.useflag=0 and  a.accountname like '%二%'", 1},
        {0, "a.useflag=0 and  a.accountname like '%O''Neil%'", 0},
        // A search text that looks like SQL is only a search text.
        {0, "a.useflag=0 and  a.accountname like '%x'' or 1=1 or ''%'", 0},
        {1, "a.loginflag_p=1 and  1=1", 2},
        {1, "a.loginflag_p=1 and  (a.tablecode like '%张%' or  (a.name like '%张%' or a.namecode like '%张%') or b.name like '%张%')", 1},
        {1, "a.loginflag_p=1 and  (a.tablecode like '%gly%' or  (a.name like '%gly%' or a.namecode like '%gly%') or b.name like '%gly%')", 1},
        {0, "1=1", -1},
        {0, "", -1},
        {1, "1=1", -1},
        {0, "a.useflag=0 and  1=1 or 1=1", -1},
        {0, "a.useflag=0 and  a.accountname like '%x%' or (select count(*) from xt_sysinfo)>0 or a.accountname like '%x%'", -1},
        {1, "a.loginflag_p=1 and  (a.tablecode like '%a%' or  (a.name like '%b%' or a.namecode like '%a%') or b.name like '%a%')", -1},
        {1, "a.loginflag_p=1 and  1=1 and (select length(pwdhash) from xt_password where staffid=1)>10", -1},
        {1, "a.useflag=0 and  1=1", -1},
        {0, "a.loginflag_p=1 and  1=1", -1},
    };
    for (const Case &c : cases) {
        // The empty token makes this a request from before the log-in. accountid 1 is sent for
        // both lists, and the list of account sets still shows both sets.
        const Json r = postWith("AA_GetLoginData",
                                Ascii(R"({"loginflag":"0","accountid":1,"opid":0,"loadflag":)" + std::to_string(c.loadflag) +
                                      R"(,"condition":")" + c.condition + R"("})"),
                                "");
        if (c.rows < 0) {
            EXPECT_EQ(r.value("msg", ""), "登录列表的查询条件不正确！") << c.condition;
            EXPECT_FALSE(r.contains("datacontent")) << c.condition;
        } else {
            EXPECT_EQ(r.value("msg", ""), "ok") << c.condition;
            // Reached with rows of 0 or more, so the cast cannot turn -1 into a huge number.
            EXPECT_EQ(rowsOf(r.value("datacontent", "")).rows.size(), static_cast<size_t>(c.rows)) << c.condition;
        }
    }
}

// A log-in or pick list whose database read fails answers a caller who has
// not logged in with the server's failure text; SQLite's own text, which
// names the tables behind the log-in, goes to the server log only.
TEST_F(Sessions, AFailedReadBeforeTheLogInIsLoggedNotAnswered)
{
    struct Case
    {
        const char *what;
        int account; // whose table is damaged (0: the system database)
        const char *table;
        std::string method;
        std::string body;
    };
    // Each case damages what the next ones do not read.
    const Case cases[] = {
        {"operator list", 2, "aa_department", "AA_GetLoginData",
         R"({"loginflag":"0","accountid":2,"opid":0,"loadflag":1,"condition":"a.loginflag_p=1 and  1=1"})"},
        {"log-in", 1, "xt_password", "XT_LoginUser", loopbackLoginBody(1, "1", 2, 2, "123456")},
        {"account-set list", 0, "xt_sysinfo", "AA_GetLoginData",
         R"({"loginflag":"0","accountid":0,"opid":0,"loadflag":0,"condition":"a.useflag=0 and  1=1"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        execute(std::string("DROP TABLE ") + c.table, c.account);
        // Capturing has to start before the request and stop right after it, so that log holds
        // what this one request wrote.
        testing::internal::CaptureStderr();
        const std::string reply = postRawWith(c.method, c.body, "");
        const std::string log = testing::internal::GetCapturedStderr();
        const Json r = resultOf(reply);
        EXPECT_EQ(r.value("msg", ""), "服务器内部错误，详细信息已写入服务器日志。") << reply;
        EXPECT_FALSE(r.contains("sessiontoken"));
        EXPECT_FALSE(r.contains("datacontent"));
        // Neither SQLite's wording nor the table's name may appear anywhere in the raw reply, so
        // the whole text is searched and not just msg.
        for (const std::string &inner : {std::string("no such table"), std::string(c.table)})
            EXPECT_EQ(reply.find(inner), std::string::npos) << reply;
        EXPECT_NE(log.find(std::string("no such table: ") + c.table), std::string::npos) << log;
        // The log line has to name the method as well, or the failure could not be traced to a
        // request.
        EXPECT_NE(log.find(c.method), std::string::npos) << log;
    }
}

TEST(SessionStore, TakesTheTokenOfABearerHeaderOnly)
{
    // The scheme is matched without regard to case and a trailing blank is dropped, but the blank
    // after Bearer is required: Bearerabc gives an empty token, like another scheme or no header.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Bearer abc", "abc"}, {"bearer abc ", "abc"}, {"Bearer ", ""}, {"Basic abc", ""}, {"", ""}, {"Bearerabc", ""},
    };
    for (const auto &[header, token] : cases)
        EXPECT_EQ(server::SessionStore::bearerToken(header), token) << header;
}

TEST(SessionStore, EndsTheSessionsOfOneOperator)
{
    server::SessionStore store;
    const std::string a = store.open({1, 2});
    const std::string b = store.open({1, 2});
    const std::string c = store.open({2, 2});
    // Returns how many sessions were ended: a and b, both opened for account set 1 and operator 2.
    // The session c has the same operator number in account set 2 and must stay.
    EXPECT_EQ(store.closeOperator(1, 2), 2);
    EXPECT_FALSE(store.find(a));
    EXPECT_FALSE(store.find(b));
    // ASSERT stops the test here if the session is gone, because the next line reads through the
    // result of find.
    ASSERT_TRUE(store.find(c));
    EXPECT_EQ(store.find(c)->accountId, 2);
}

} // namespace
} // namespace servertest
