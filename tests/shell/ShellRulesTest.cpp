#include "shell/LoginPickRequest.h"
#include "shell/LoginRequest.h"
#include "shell/ServerHandshake.h"
#include "shell/SessionLoad.h"
#include "shell/StartUp.h"

#include "core/ClientSession.h"
#include "core/ServerRequest.h"

#include <gtest/gtest.h>

namespace {

// --- The server address --------------------------------------------------------

struct UrlCase {
    const char *host;
    const char *port;
    const char *expected; // empty: refused
};

void PrintTo(const UrlCase &c, std::ostream *out)
{
    *out << '"' << c.host << "\" port \"" << c.port << '"';
}

class BaseUrlTest : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(BaseUrlTest, BuildsOnlyFromAPlainHostAndPort)
{
    const UrlCase &c = GetParam();
    QString error;
    const QString url = shell::BuildServerBaseUrl(QString::fromUtf8(c.host), QString::fromUtf8(c.port),
                                                  QStringLiteral("8.2"), &error);
    EXPECT_EQ(url, QString::fromUtf8(c.expected)) << c.host << " " << c.port;
    EXPECT_EQ(error.isEmpty(), !url.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BaseUrlTest,
    ::testing::Values(UrlCase{"127.0.0.1", "6082", "http://127.0.0.1:6082/QVXSrv/8.2/TServerMethods1/"},
                      // The port goes into the address as typed.
                      UrlCase{"127.0.0.1", "06082", "http://127.0.0.1:06082/QVXSrv/8.2/TServerMethods1/"},
                      UrlCase{"srv.example.com", "80", "http://srv.example.com:80/QVXSrv/8.2/TServerMethods1/"},
                      UrlCase{" 10.0.0.5 ", "6082", "http://10.0.0.5:6082/QVXSrv/8.2/TServerMethods1/"},
                      // Texts that would change where the request goes.
                      UrlCase{"a/b@c", "6082", ""}, UrlCase{"evil.com/x?", "6082", ""},
                      UrlCase{"user@host", "6082", ""}, UrlCase{"host:99", "6082", ""},
                      UrlCase{"ho st", "6082", ""}, UrlCase{"", "6082", ""}, UrlCase{"127.0.0.1", "0", ""},
                      UrlCase{"127.0.0.1", "65536", ""}, UrlCase{"127.0.0.1", "-1", ""},
                      UrlCase{"127.0.0.1", "0065535", "http://127.0.0.1:0065535/QVXSrv/8.2/TServerMethods1/"}, UrlCase{"127.0.0.1", "60 82", ""}, UrlCase{"127.0.0.1", "6082/x", ""}),
    [](const ::testing::TestParamInfo<UrlCase> &info) {
        return (*info.param.expected ? "Accepted" : "Refused") + std::to_string(info.index);
    });

// --- The log-in request -----------------------------------------------------------

shell::LoginRequestInput Input(int mode)
{
    shell::LoginRequestInput input;
    input.mode = mode;
    input.accountId = 3;
    input.chosenOperatorId = 7;
    input.currentOperatorId = 5;
    input.password = QStringLiteral("p\"w");
    input.loginguid = QStringLiteral("{G}");
    input.loginclt = QStringLiteral("10.0.0.2:6082");
    input.loginmachine = QStringLiteral("PC@h@");
    return input;
}

TEST(LoginBody, KeysInOrderAndLoginstatusTypePerMode)
{
    EXPECT_EQ(shell::BuildLoginBody(Input(1)).toBytes(),
              QByteArray(R"({"loginflag":"0","accountid":3,"loginguid":"{G}","loginstatus":1,"oldopid":7,)"
                         R"("newopid":7,"pwd":"p\"w","loginclt":"10.0.0.2:6082","loginmachine":"PC@h@"})"));
    // Change of operator: oldopid is the operator logged in so far.
    EXPECT_TRUE(shell::BuildLoginBody(Input(2)).toBytes().contains(R"("loginstatus":2,"oldopid":5,"newopid":7)"));
    // Lock: oldopid equals newopid.
    EXPECT_TRUE(shell::BuildLoginBody(Input(3)).toBytes().contains(R"("loginstatus":3,"oldopid":7,"newopid":7)"));
    // Change of account set: the text "1".
    EXPECT_TRUE(shell::BuildLoginBody(Input(4)).toBytes().contains(R"("loginstatus":"1","oldopid":7)"));
    EXPECT_FALSE(shell::BuildLoginBody(Input(1)).toBytes().contains("\"opid\""));
}

core::ServerReply Reply(const char *json)
{
    return core::ParseReplyEnvelope(QByteArray(json));
}

TEST(LoginReply, SuccessCarriesTheRights)
{
    const auto outcome = shell::ReadLoginReply(
        Reply(R"({"r":[{"myresult":"0","msg":"欢迎","rightname":"管理员权限","rightdetail":"0101302",)"
              R"("leavemin":5,"departmentid":2,"departmentname":"财务部","printwayid":1,"printwayname":"默认"}]})"),
        shell::LoginStartup);
    ASSERT_TRUE(outcome.loggedIn.has_value());
    EXPECT_TRUE(*outcome.loggedIn);
    EXPECT_TRUE(outcome.rightsRead);
    EXPECT_EQ(outcome.message, QStringLiteral("欢迎"));
    EXPECT_EQ(outcome.rightname, QStringLiteral("管理员权限"));
    EXPECT_EQ(outcome.leavemin, 5);
    EXPECT_EQ(outcome.departmentname, QStringLiteral("财务部"));
}

TEST(LoginReply, TakesTheSessionTokenOfAnAcceptedLogInOnly)
{
    const std::string rights = R"("rightname":"普通权限","rightdetail":"","leavemin":0,"departmentid":1,)"
                               R"("departmentname":"d","printwayid":0,"printwayname":"")";
    auto read = [&](const std::string &result, int mode = shell::LoginStartup) {
        const std::string json = R"({"r":[{)" + result + "}]}";
        return shell::ReadLoginReply(Reply(json.c_str()), mode);
    };
    const std::string token(64, 'a');
    EXPECT_EQ(read(R"("myresult":"0","msg":"",)" + rights + R"(,"sessiontoken":")" + token + R"(")").sessionToken,
              QByteArray::fromStdString(token));
    EXPECT_EQ(read(R"("myresult":"1","msg":"","sessiontoken":"abc")", shell::LoginLock).sessionToken, "abc");
    // A server that answers no token: none is sent later.
    EXPECT_TRUE(read(R"("myresult":"0","msg":"",)" + rights).sessionToken.isEmpty());
    EXPECT_TRUE(read(R"("myresult":"2","msg":"x","sessiontoken":"abc")").sessionToken.isEmpty());
    // Only what a header may carry: a line break would add headers of its own.
    for (const char *bad : {R"(abc
X-Other: 1)", "a b", "\u00e4bc"})
        EXPECT_TRUE(read(R"("myresult":"0","msg":"",)" + rights + R"(,"sessiontoken":")" + bad + R"(")")
                        .sessionToken.isEmpty())
            << bad;
}

TEST(LoginReply, RefusalsAndBrokenReplies)
{
    auto refused = shell::ReadLoginReply(Reply(R"({"r":[{"myresult":"2","msg":"密码错误"}]})"), 1);
    ASSERT_TRUE(refused.loggedIn.has_value());
    EXPECT_FALSE(*refused.loggedIn);
    EXPECT_EQ(refused.message, QStringLiteral("密码错误"));

    // Nothing readable: LoggedIn keeps its value, the default message.
    auto broken = shell::ReadLoginReply(Reply("not json"), 1);
    EXPECT_FALSE(broken.loggedIn.has_value());
    EXPECT_EQ(broken.message, QStringLiteral("登陆错误！"));
    auto noResult = shell::ReadLoginReply(Reply(R"({"r":[{"msg":"x","myresult":"abc"}]})"), 1);
    EXPECT_FALSE(noResult.loggedIn.has_value());
    EXPECT_EQ(noResult.message, QStringLiteral("x"));

    // A reply broken half-way through the rights takes nothing of them.
    auto half = shell::ReadLoginReply(
        Reply(R"({"r":[{"myresult":"0","msg":"","rightname":"管理员权限","rightdetail":"x","leavemin":"abc"}]})"), 1);
    EXPECT_FALSE(half.loggedIn.has_value());
    EXPECT_FALSE(half.rightsRead);
    EXPECT_EQ(half.message, QStringLiteral("登陆错误！"));
}

TEST(LoginReply, AcceptanceWithoutRightsOnlyWhereTheOperatorStaysTheSame)
{
    const auto reply = Reply(R"({"r":[{"myresult":"1","msg":""}]})");
    // Start-up and lock: accepted, the rights stay as they are.
    for (int mode : {1, 3}) {
        const auto outcome = shell::ReadLoginReply(reply, mode);
        ASSERT_TRUE(outcome.loggedIn.has_value()) << mode;
        EXPECT_TRUE(*outcome.loggedIn);
        EXPECT_FALSE(outcome.rightsRead);
    }
    // A new operator or account set never works with the previous rights.
    for (int mode : {2, 4}) {
        const auto outcome = shell::ReadLoginReply(reply, mode);
        ASSERT_TRUE(outcome.loggedIn.has_value()) << mode;
        EXPECT_FALSE(*outcome.loggedIn);
        EXPECT_EQ(outcome.message, QStringLiteral("登陆错误！"));
    }
}

// --- The pick-list conditions ---------------------------------------------------------

TEST(LoginPopup, ConditionTexts)
{
    EXPECT_EQ(shell::LoginPopupCondition(0, shell::LoginPopupFilter(0, QString())), QStringLiteral("a.useflag=0 and  1=1"));
    EXPECT_EQ(shell::LoginPopupCondition(1, shell::LoginPopupFilter(1, QString())),
              QStringLiteral("a.loginflag_p=1 and  1=1"));
    EXPECT_EQ(shell::LoginPopupFilter(0, QStringLiteral("演示'")), QStringLiteral(" a.accountname like '%演示''%'"));
    EXPECT_EQ(shell::LoginPopupFilter(1, QStringLiteral("z")),
              QStringLiteral(" (a.tablecode like '%z%' or  (a.name like '%z%' or a.namecode like '%z%') or b.name "
                             "like '%z%')"));
}

// --- Account-set settings -----------------------------------------------------------------

TEST(AccountSettings, TypedValuesDefaultsAndOrder)
{
    core::ClientSession s;
    s.softname = QStringLiteral("old");
    shell::ApplyAccountSettings({{QStringLiteral("printpreview"), QStringLiteral("1")},
                                 {QStringLiteral("amtminus"), QStringLiteral("0")},
                                 {QStringLiteral("point_amt"), QStringLiteral("abc")},
                                 {QStringLiteral("point_qty"), QStringLiteral("9")},
                                 {QStringLiteral("point_price"), QStringLiteral("4")},
                                 {QStringLiteral("comma_qty"), QStringLiteral("x")},
                                 {QStringLiteral("comma_amt"), QStringLiteral("0")},
                                 {QStringLiteral("pagesize_p"), QStringLiteral("zz")},
                                 {QStringLiteral("Softname"), QStringLiteral("case differs")},
                                 {QStringLiteral("amtunit"), QStringLiteral("￥")},
                                 // Two rows of one key: the later (smaller id) decides.
                                 {QStringLiteral("editbillcode"), QStringLiteral("0")},
                                 {QStringLiteral("editbillcode"), QStringLiteral("2")}},
                                s);
    EXPECT_TRUE(s.printpreview);
    EXPECT_FALSE(s.amtminus);
    EXPECT_EQ(s.point_amt, 2);   // not a whole number
    EXPECT_EQ(s.point_qty, 2);   // beyond what amounts can be rounded to
    EXPECT_EQ(s.point_price, 4);
    EXPECT_EQ(s.comma_qty, 1);
    EXPECT_EQ(s.comma_amt, 0);
    EXPECT_EQ(s.softname, QStringLiteral("old")); // keys compare exactly
    EXPECT_EQ(s.amtunit, QStringLiteral("￥"));
    EXPECT_TRUE(s.editbillcode);
}

TEST(AccountSettings, ABadSwitchTakesItsDefaultInsteadOfStoppingTheLoad)
{
    core::ClientSession s;
    s.printpreview = true;
    shell::ApplyAccountSettings({{QStringLiteral("printpreview"), QStringLiteral("abc")},
                                 {QStringLiteral("lower2upper"), QStringLiteral("1")}},
                                s);
    EXPECT_FALSE(s.printpreview);
    EXPECT_TRUE(s.lower2upper); // rows after the bad one are still read
}

TEST(MainCaption, SoftnameUnlessBlank)
{
    core::ClientSession s;
    s.softname = QStringLiteral("   ");
    EXPECT_EQ(shell::MainWindowCaption(s), s.ProductTitle + QStringLiteral("8.2"));
    s.softname = QStringLiteral(" 我的收据 ");
    EXPECT_EQ(shell::MainWindowCaption(s), QStringLiteral(" 我的收据 "));
}

TEST(BuildNumbers, ThreeOutcomes)
{
    EXPECT_EQ(shell::CompareBuildNumbers(2023090101, 2023090101), shell::BuildCheck::Equal);
    EXPECT_EQ(shell::CompareBuildNumbers(2023090101, 2023090102), shell::BuildCheck::ServerNewer);
    EXPECT_EQ(shell::CompareBuildNumbers(2023090101, 2023090100), shell::BuildCheck::ClientNewer);
}

} // namespace
