/*
 * Follows the session load from the requests it sends to the session fields it fills, and the
 * log-in lists' read beside it. The first test applies one setting at a time and compares all
 * settings with the defaults. The second scripts a server's replies, runs the request and apply
 * steps for settings, owner company and bill defaults, then checks both the bodies sent and the
 * fields set. The last checks the log-in bodies for an empty and a filled filter.
 */
#include "Shell2TestEnv.h"
#include "shell/LoginPickRequest.h"
#include "shell/SessionLoad.h"

#include "core/HttpClient.h"

#include <QMap>

using namespace shell;
using namespace shell2test;
using K = core::FieldKind;

namespace {

// Every setting the session load reads, by its key, as text.
QMap<QString, QString> SettingsOf(const core::ClientSession &s)
{
    // Booleans become "0" or "1", the form in which setting rows carry them, so a row's raw value
    // can be put straight into an expected map.
    auto b = [](bool v) { return QString::number(int(v)); };
    auto i = [](int v) { return QString::number(v); };
    return {{QStringLiteral("printpreview"), b(s.printpreview)},
            {QStringLiteral("softname"), s.softname},
            {QStringLiteral("useaccountname"), b(s.useaccountname)},
            {QStringLiteral("printpicflag"), i(s.printpicflag)},
            {QStringLiteral("amtminus"), b(s.amtminus)},
            {QStringLiteral("amtunit"), s.amtunit},
            {QStringLiteral("printfixed"), b(s.printfixed)},
            {QStringLiteral("repeatprint"), b(s.repeatprint)},
            {QStringLiteral("lower2upper"), b(s.lower2upper)},
            {QStringLiteral("editbillcode"), b(s.editbillcode)},
            {QStringLiteral("editbilldate"), b(s.editbilldate)},
            {QStringLiteral("defaultprint"), b(s.defaultprint)},
            {QStringLiteral("showmuserdef"), b(s.showmuserdef)},
            {QStringLiteral("point_qty"), i(s.point_qty)},
            {QStringLiteral("point_price"), i(s.point_price)},
            {QStringLiteral("point_amt"), i(s.point_amt)},
            {QStringLiteral("comma_qty"), i(s.comma_qty)},
            {QStringLiteral("comma_price"), i(s.comma_price)},
            {QStringLiteral("comma_amt"), i(s.comma_amt)},
            {QStringLiteral("autosave_billboxdata"), b(s.autosave_billboxdata)},
            {QStringLiteral("input_companyname"), b(s.input_companyname)}};
}

// Account 3 and operator 7 are the ids that ServerEnv puts in the session. The arguments go in
// without JSON escaping, so they must hold no quotes or backslashes, and the member order must
// match the request exactly.
std::string PackBody(int flag, const char *table, const char *fields, const char *sort, const char *condition)
{
    return std::string("{\"loginflag\":\"0\",\"accountid\":3,\"opid\":7,\"flag\":") + std::to_string(flag) +
           ",\"tablename\":\"" + table + "\",\"fldname\":\"" + fields + "\",\"sort\":\"" + sort +
           "\",\"curpage\":1,\"condition\":\"" + condition + "\"}";
}

// One row per name in a single "name" column. An empty list still gives a payload with the column
// but no rows, which is how the tests express "nothing found".
std::string Names(const QStringList &names)
{
    QList<QVariantList> rows;
    for (const QString &name : names)
        rows.append({name});
    return Payload({Field("name", K::WideText, 50)}, rows);
}

} // namespace

// Each of the 21 keys reaches its own session field and no other.
TEST(SessionLoad, EveryKeyReachesItsOwnField)
{
    // Each value has to differ from the field's default; otherwise the case would pass even if the
    // key were ignored.
    const QList<QPair<const char *, const char *>> cases{
        {"printpreview", "1"}, {"softname", "我的收据"}, {"useaccountname", "1"}, {"printpicflag", "5"},
        {"amtminus", "1"},     {"amtunit", "$"},         {"printfixed", "1"},     {"repeatprint", "1"},
        {"lower2upper", "1"},  {"editbillcode", "1"},    {"editbilldate", "1"},   {"defaultprint", "1"},
        {"showmuserdef", "1"}, {"point_qty", "3"},       {"point_price", "4"},    {"point_amt", "5"},
        {"comma_qty", "1"},    {"comma_price", "1"},     {"comma_amt", "1"},      {"autosave_billboxdata", "1"},
        {"input_companyname", "1"}};
    const QMap<QString, QString> defaults = SettingsOf(core::ClientSession());
    // These two counts keep SettingsOf and the cases in step: a new setting has to be added to
    // both.
    ASSERT_EQ(defaults.size(), 21);
    ASSERT_EQ(cases.size(), 21);
    for (const auto &[key, value] : cases) {
        // A new session for each key, so that nothing set by an earlier key can hide a stray
        // write.
        core::ClientSession s;
        ApplyAccountSettings({{QString::fromLatin1(key), QString::fromUtf8(value)}}, s);
        QMap<QString, QString> expected = defaults;
        ASSERT_TRUE(expected.contains(QString::fromLatin1(key))) << key;
        expected[QString::fromLatin1(key)] = QString::fromUtf8(value);
        // Comparing the whole map catches both a key that misses its field and one that also
        // changes another. For point_qty only that entry may turn into "3".
        EXPECT_EQ(SettingsOf(s), expected) << key;
    }
}

// The session load's requests, byte for byte, and what each reply gives.
TEST(SessionLoad, RequestsAndTheirReplies)
{
    ServerEnv env;
    // Eight reads share this one server method, so the reply is chosen by a piece of the body. The
    // account settings also send "typeflag=0", which is why the user-defined fields are matched
    // with "and useflag=0" attached.
    env.answer("AA_GetPackData", [](const testsupport::RecordedRequest &request) {
        const std::string &body = request.Body;
        std::string content;
        if (body.find("xt_accountset") != std::string::npos) {
            // Sorted by accountsetid descending: the later row of a key decides.
            content = Payload({Field("cfgkey", K::WideText, 50), Field("cfgvalues", K::WideText, 50)},
                              {{QStringLiteral("point_amt"), QStringLiteral("4")},
                               {QStringLiteral("softname"), QStringLiteral("账套2")},
                               {QStringLiteral("point_amt"), QStringLiteral("3")}});
        } else if (body.find("aa_chargetype") != std::string::npos) {
            content = Names({QStringLiteral("服务费")});
        } else if (body.find("typeflag=0 and useflag=0") != std::string::npos) {
            content = Names({QStringLiteral("自定义一")});
        } else if (body.find("typeflag=1 and useflag=0") != std::string::npos) {
            // No default row for the second user-defined field, so its session value has to end up
            // empty.
            content = Names({});
        } else if (body.find("typeflag=2 and useflag=0") != std::string::npos) {
            content = Names({QStringLiteral("自定义三")});
        } else if (body.find("zg_flag") != std::string::npos) {
            content = Names({QStringLiteral("主管甲"), QStringLiteral("主管乙")}); // two: none is the default
        } else if (body.find("kj_flag") != std::string::npos) {
            content = Names({QStringLiteral("会计甲")});
        } else {
            content = Names({}); // no cashier: the operator
        }
        return testsupport::ScriptedReply::Envelope({{"datacontent", content}, {"datapage", 1}, {"datacount", 1}});
    });
    env.answer("XT_GetUserInfo", [](const auto &) {
        return testsupport::ScriptedReply::Envelope({{"reg_name", "某某公司"}, {"reg_linkman", "赵六"}, {"reg_tel", "010-1"},
                                                     {"reg_fax", "010-2"}, {"reg_adr", "北京"}, {"reg_zip", "100000"}});
    });
    core::HttpClient client;
    core::ClientSession &s = *env.session;
    // The three request and apply pairs run one after another, and that sequence is what the list
    // of expected bodies below records.
    ApplyAccountSettings(RequestAccountSettings(client).rows, s);
    ApplyOwnerCompany(RequestOwnerCompany(client), s);
    // The name passed here is the fallback for the cashier, which the last scripted reply leaves
    // without a row.
    ApplyBillDefaults(RequestBillDefaults(client, QStringLiteral("张三")), s);

    const auto packs = env.bodiesOf("AA_GetPackData");
    // The comparison covers number, order and text of the requests. The single-default reads send
    // flag 0 and "top 1"; the three staff reads send flag 3 and ask for all names, since the
    // choice depends on how many come back.
    const std::vector<std::string> expected{
        PackBody(0, "xt_accountset a", "cfgkey,cfgvalues", "accountsetid desc", "typeflag=0"),
        PackBody(0, "aa_chargetype a", "top 1 name", "defaultflag asc,name asc", "defaultflag=1 and useflag=0"),
        PackBody(0, "aa_userdef a", "top 1 name", "defaultflag asc,name asc", "defaultflag=1 and typeflag=0 and useflag=0"),
        PackBody(0, "aa_userdef a", "top 1 name", "defaultflag asc,name asc", "defaultflag=1 and typeflag=1 and useflag=0"),
        PackBody(0, "aa_userdef a", "top 1 name", "defaultflag asc,name asc", "defaultflag=1 and typeflag=2 and useflag=0"),
        PackBody(3, "aa_staff a", "name", "name asc", "zg_flag=1 and useflag=0"),
        PackBody(3, "aa_staff a", "name", "name asc", "kj_flag=1 and useflag=0"),
        PackBody(3, "aa_staff a", "name", "name asc", "sk_flag=1 and useflag=0"),
    };
    EXPECT_EQ(packs, expected);
    // The owner company is asked for once, with neither account nor operator id in the body.
    EXPECT_EQ(env.bodiesOf("XT_GetUserInfo"), std::vector<std::string>{"{\"loginflag\":\"0\"}"});

    // ServerEnv starts this field at 2 and the reply sets it to 4 and then 3, so 3 shows that rows
    // are applied in order and override what the session held.
    EXPECT_EQ(s.point_amt, 3);
    EXPECT_EQ(s.softname, QStringLiteral("账套2"));
    EXPECT_EQ(s.reg_name, QStringLiteral("某某公司"));
    EXPECT_EQ(s.reg_linkman, QStringLiteral("赵六"));
    EXPECT_EQ(s.reg_tel, QStringLiteral("010-1"));
    EXPECT_EQ(s.reg_fax, QStringLiteral("010-2"));
    EXPECT_EQ(s.reg_adr, QStringLiteral("北京"));
    EXPECT_EQ(s.reg_zip, QStringLiteral("100000"));
    EXPECT_EQ(s.DefaultChargeType, QStringLiteral("服务费"));
    EXPECT_EQ(s.DefaultUserDef1, QStringLiteral("自定义一"));
    EXPECT_EQ(s.DefaultUserDef2, QString());
    EXPECT_EQ(s.DefaultUserDef3, QStringLiteral("自定义三"));
    // The three staff defaults show the three outcomes: two supervisors leave the field empty, a
    // single accountant is taken, and no cashier falls back to the operator 张三.
    EXPECT_EQ(s.DefaultSupervisor, QString());
    EXPECT_EQ(s.DefaultAccountant, QStringLiteral("会计甲"));
    EXPECT_EQ(s.DefaultCashier, QStringLiteral("张三"));
}

// The log-in pick lists' read, byte for byte.
TEST(SessionLoad, LoginListBodies)
{
    ServerEnv env;
    // The "msg" of this reply is what PostGetLoginData returns, hence the "ok" expected from both
    // calls.
    env.answer("AA_GetLoginData", [](const auto &) {
        return testsupport::ScriptedReply::Envelope({{"datacontent", Names({QStringLiteral("x")})}, {"msg", "ok"}});
    });
    core::HttpClient client;
    core::MemTable rows;
    // Sends ids 0 and 0 although the session holds 3 and 7, which shows that the ids in this body
    // come from the arguments.
    EXPECT_EQ(PostGetLoginData(client, env.session->BaseUrl, rows, 0, 0, PopupAccountSets,
                               LoginPopupCondition(PopupAccountSets, LoginPopupFilter(PopupAccountSets, QString()))),
              QStringLiteral("ok"));
    // Different ids and a Chinese filter, so that the second body differs from the first in every
    // variable part.
    EXPECT_EQ(PostGetLoginData(client, env.session->BaseUrl, rows, 4, 9, PopupOperators,
                               LoginPopupCondition(PopupOperators, LoginPopupFilter(PopupOperators, QStringLiteral("王")))),
              QStringLiteral("ok"));
    const auto bodies = env.bodiesOf("AA_GetLoginData");
    ASSERT_EQ(bodies.size(), 2u);
    // An empty filter becomes 1=1, a condition that is true for each row, so the text after "and"
    // stays valid SQL.
    EXPECT_EQ(bodies[0], "{\"loginflag\":\"0\",\"accountid\":0,\"opid\":0,\"loadflag\":0,"
                         "\"condition\":\"a.useflag=0 and  1=1\"}");
    EXPECT_EQ(bodies[1], "{\"loginflag\":\"0\",\"accountid\":4,\"opid\":9,\"loadflag\":1,"
                         "\"condition\":\"a.loginflag_p=1 and  (a.tablecode like '%\\u738B%' or  (a.name like "
                         "'%\\u738B%' or a.namecode like '%\\u738B%') or b.name like '%\\u738B%')\"}");
}
