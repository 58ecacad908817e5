// The staff requests built from typed values: the save bodies (insert and
// update), the rights copy, the directory's search modes and the picker's
// where texts.
#include "core/ClientSession.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/SearchWhere.h"
#include "staff/StaffRequests.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using staff::StaffRecord;

namespace
{

// Fixed values make the bodies comparable to the letter. They come back as startdate, updatetime
// and updateopid.
const staff::StaffStamp kStamp{QStringLiteral("2026-12-17"), QStringLiteral("2026-12-17 10:20:30"), 7};

class StaffRequests : public ::testing::Test
{
protected:
    // The bodies repeat these two numbers, so the expected texts below depend on them.
    void SetUp() override
    {
        m_session->accountid = 3;
        m_session->opid = 7;
    }
    // The defaults suit an insert, which has no original record and no id yet. An update passes
    // the stored record and its id, and the columns to send come from comparing the two.
    json Body(core::SaveMode mode, const StaffRecord &typed, const StaffRecord &original = {}, qint64 id = 0)
    {
        core::MemTable rights; // closed: no rights rows
        core::JsonBody body;
        EXPECT_TRUE(staff::StaffSaveBody(body, mode, typed, original, id, kStamp, rights));
        // Parsed as ordered_json, which keeps the keys in the order they were written.
        return json::parse(body.toBytes().toStdString());
    }
    testsupport::ScopedSession m_session;
};

// The keys every staff save sends, in order.
const std::vector<std::string> kKeys = {"loginflag", "accountid", "opid",     "updateflag", "tbcnt",       "tbname",
                                        "fldname",   "fldcontent", "condition", "repeat",     "tbid",        "checkid",
                                        "checkfld",  "m_tbid",    "billflag", "billid",     "referbillid", "detailtbname0",
                                        "insertcnt0", "editcnt0", "delcnt0"};

// Returns the keys in the order of the body, so comparing with kKeys checks both their presence
// and their order. A plain nlohmann json would sort them by name.
std::vector<std::string> KeysOf(const json &j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// The starting point of the updates. Birthday and leave date are empty here, which is why most
// updates below carry birthday=null and leavedate=null without a change to either.
StaffRecord Stored()
{
    StaffRecord r;
    r.name = QStringLiteral("张三");
    r.namecode = QStringLiteral("ZS");
    r.tablecode = QStringLiteral("YG0002");
    r.phone = QStringLiteral("13800000002");
    r.sex = QStringLiteral("男");
    r.departmentid = 2;
    r.department = QStringLiteral("销售部");
    r.entrydate = QStringLiteral("2021-03-15");
    r.loginflag_p = true;
    r.sk_flag = true;
    r.ywy_flag = true;
    return r;
}

} // namespace

TEST_F(StaffRequests, InsertOfANewStaffMemberWithoutNumberDatesOrDepartment)
{
    StaffRecord r;
    // The outer spaces are kept and the quote is doubled, so the value goes out as ' 王''小明 '.
    r.name = QStringLiteral(" 王'小明 ");
    const json body = Body(core::SaveMode::SaveAndNew, r);
    EXPECT_EQ(KeysOf(body), kKeys);
    EXPECT_EQ(body["loginflag"], "0");
    EXPECT_EQ(body["accountid"], 3);
    EXPECT_EQ(body["opid"], 7);
    EXPECT_EQ(body["updateflag"], "1");
    EXPECT_EQ(body["tbname"], "aa_staff");
    // Texts, dates and the department are left out when empty, whereas the eight flags are still
    // listed. The number is also sent when empty, and comes last.
    EXPECT_EQ(body["fldname"], "name,useflag,loginflag_p,loginflag_m,gly_flag,zg_flag,kj_flag,sk_flag,ywy_flag,"
                               "startdate,updatetime,updateopid,tablecode");
    // After the name come the flags in the order of fldname. The seventh, sk_flag, goes as 1
    // although the test never sets it.
    EXPECT_EQ(body["fldcontent"], "' 王''小明 ',0,0,0,0,0,0,1,0,'2026-12-17','2026-12-17 10:20:30',7,''");
    EXPECT_EQ(body["condition"], "tablecode=''");
    EXPECT_EQ(body["checkid"], "tablecode=''");
    EXPECT_EQ(body["checkfld"], "");
    EXPECT_EQ(body["repeat"], "员工编号");
    EXPECT_EQ(body["tbid"], "staffid");
    EXPECT_EQ(body["m_tbid"], 0);
    // SaveAndNew gives 1 here; the closing modes in the tests below give 0.
    EXPECT_EQ(body["billflag"], 1);
    EXPECT_EQ(body["billid"], "3");
    EXPECT_EQ(body["referbillid"], "0");
    EXPECT_EQ(body["detailtbname0"], "xt_authoritydetail");
    EXPECT_EQ(body["insertcnt0"], 0);
}

TEST_F(StaffRequests, InsertWithEveryFieldDatesDepartmentAndANumber)
{
    StaffRecord r = Stored();
    // The quote must be doubled in all three places that carry the number: the values, the
    // condition and the check.
    r.tablecode = QStringLiteral("YG'9");
    r.birthday = QStringLiteral("1990-03-07");
    r.leavedate = QStringLiteral("2026-01-31");
    r.place = QStringLiteral("北京");
    r.education = QStringLiteral("本科");
    r.professional = QStringLiteral("会计");
    r.school = QStringLiteral("某大学");
    r.job = QStringLiteral("经理");
    r.idcard = QStringLiteral("110101199003074512");
    r.zip = QStringLiteral("100000");
    r.adr = QStringLiteral("东城区");
    r.wxcode = QStringLiteral("wx");
    r.e_mail = QStringLiteral("a@b.c");
    r.qq = QStringLiteral("123");
    r.remark = QStringLiteral("备注");
    r.gly_flag = true;
    const json body = Body(core::SaveMode::InsertAndClose, r);
    // The order of the columns is fixed and does not follow the order of the assignments above.
    // The values must keep the same order, as only their position ties them to a column.
    EXPECT_EQ(body["fldname"], "name,namecode,phone,birthday,sex,place,education,professional,school,job,departmentid,"
                               "entrydate,leavedate,idcard,zip,adr,wxcode,e_mail,qq,remark,useflag,loginflag_p,"
                               "loginflag_m,gly_flag,zg_flag,kj_flag,sk_flag,ywy_flag,startdate,updatetime,updateopid,"
                               "tablecode");
    EXPECT_EQ(body["fldcontent"],
              "'张三','ZS','13800000002','1990-03-07','男','北京','本科','会计','某大学','经理',2,'2021-03-15',"
              "'2026-01-31','110101199003074512','100000','东城区','wx','a@b.c','123','备注',0,1,0,1,0,0,1,1,"
              "'2026-12-17','2026-12-17 10:20:30',7,'YG''9'");
    EXPECT_EQ(body["condition"], "tablecode='YG''9'");
    EXPECT_EQ(body["checkid"], "tablecode='YG''9'");
    EXPECT_EQ(body["billflag"], 0);
    EXPECT_EQ(body["updateflag"], "1");
}

// An update sends the columns that differ from the stored record, each date that is empty, and the
// two stamp columns at the end. The condition in checkfld names the number only when the number
// was changed; otherwise it is staffid<0.
TEST_F(StaffRequests, UpdatesSendTheChangedColumnsAndEmptyDatesAsNull)
{
    struct Case {
        const char *what;
        std::function<void(StaffRecord &)> change;
        std::string set;
        std::string checkfld;
    };
    const std::string tail = "updatetime='2026-12-17 10:20:30',updateopid=7";
    const Case cases[] = {
        {"nothing changed: the empty dates still go as null", [](StaffRecord &) {},
         "birthday=null,leavedate=null," + tail, "staffid<0"},
        {"dates set and cleared",
         [](StaffRecord &r) {
             // The three dates cover the three outcomes: birthday goes from empty to a value,
             // entrydate from 2021-03-15 to null, and leavedate is null because it was empty all
             // along.
             r.birthday = QStringLiteral("1988-08-08");
             r.entrydate.clear();
         },
         "birthday='1988-08-08',entrydate=null,leavedate=null," + tail, "staffid<0"},
        {"department cleared", [](StaffRecord &r) { r.departmentid = 0; },
         "birthday=null,departmentid=NULL,leavedate=null," + tail, "staffid<0"},
        {"department changed", [](StaffRecord &r) { r.departmentid = 3; },
         "birthday=null,departmentid=3,leavedate=null," + tail, "staffid<0"},
        {"number changed with a quote", [](StaffRecord &r) { r.tablecode = QStringLiteral("Y'1"); },
         "tablecode='Y''1',birthday=null,leavedate=null," + tail, "tablecode='Y''1'"},
        {"texts and flags in the update's order",
         [](StaffRecord &r) {
             // The remark is set before the name but sent after it, as the update has its own
             // column order. The two flags change in opposite directions, to 0 and to 1.
             r.remark = QStringLiteral("x");
             r.name = QStringLiteral("张三丰");
             r.ywy_flag = false;
             r.useflag = true;
         },
         "name='张三丰',birthday=null,leavedate=null,remark='x',useflag=1,ywy_flag=0," + tail, "staffid<0"},
    };
    for (const Case &c : cases) {
        // Both records start from the same values, so the case's own change is the only difference
        // between them.
        StaffRecord typed = Stored();
        c.change(typed);
        const json body = Body(core::SaveMode::UpdateAndClose, typed, Stored(), 2);
        EXPECT_EQ(KeysOf(body), kKeys) << c.what;
        EXPECT_EQ(body["updateflag"], "2") << c.what;
        // An update leaves fldname empty and puts whole assignments into fldcontent, where an
        // insert splits columns and values over the two.
        EXPECT_EQ(body["fldname"], "") << c.what;
        EXPECT_EQ(body["fldcontent"], c.set) << c.what;
        EXPECT_EQ(body["condition"], "staffid=2") << c.what;
        EXPECT_EQ(body["checkid"], "staffid=2") << c.what;
        EXPECT_EQ(body["checkfld"], c.checkfld) << c.what;
        EXPECT_EQ(body["m_tbid"], 2) << c.what;
        EXPECT_EQ(body["billflag"], 0) << c.what;
    }
}

TEST_F(StaffRequests, RightCopyBody)
{
    // Rights go from staff member 2 to members 4 and 5. Each target becomes its own numbered
    // insertdata with one text, and rowcnt says how many there are. The bytes are compared, so key
    // order and spacing count as well.
    const core::JsonBody body = staff::RightCopyBody(2, {QStringLiteral("4"), QStringLiteral("5")});
    EXPECT_EQ(body.toBytes(), QByteArray(R"({"loginflag":"0","accountid":3,"opid":7,"souid":2,"rowcnt":2,)"
                                         R"("insertdata0":["4"],"insertdata1":["5"]})"));
}

TEST_F(StaffRequests, DirectorySearchModes)
{
    const QList<core::SearchMode> &modes = staff::StaffSearchModes();
    // The cases use modes 0 to 6, so a shorter list must stop the test here.
    ASSERT_EQ(modes.size(), 7);
    struct Case {
        int mode;
        QString text;
        // Empty means that the mode builds no where text, as mode 6 does. That differs from an
        // empty search text, which gives 1=1 and so lets every row through.
        std::optional<QString> where;
    };
    // Mode 0 searches all the columns that modes 1 to 5 search one by one. The quote in o'k is
    // doubled in each of its conditions.
    const Case cases[] = {
        {0, QStringLiteral("o'k"),
         QStringLiteral(" ((a.name like '%o''k%' or a.namecode like '%o''k%') or a.tablecode like '%o''k%' or"
                        " a.phone like '%o''k%' or a.adr like '%o''k%' or a.remark like '%o''k%')")},
        {1, QStringLiteral("YG"), QStringLiteral(" a.tablecode like '%YG%'")},
        {2, QStringLiteral("张"), QStringLiteral(" (a.name like '%张%' or a.namecode like '%张%')")},
        {3, QStringLiteral("138"), QStringLiteral(" (a.phone like '%138%')")},
        {4, QStringLiteral("区"), QStringLiteral(" (a.adr like '%区%')")},
        {5, QStringLiteral("x"), QStringLiteral(" a.remark like '%x%'")},
        {6, QStringLiteral("x"), std::nullopt},
        {3, QString(), QStringLiteral(" 1=1")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::BuildSearchWhere(modes, c.mode, c.text), c.where) << c.mode;
}

TEST_F(StaffRequests, PickerCaptionsAndWhereTexts)
{
    using staff::StaffPickMode;
    EXPECT_EQ(staff::StaffPickerCaption(StaffPickMode::AllStaff), QStringLiteral("选择员工"));
    EXPECT_EQ(staff::StaffPickerCaption(StaffPickMode::Operators), QStringLiteral("选择操作员"));
    EXPECT_EQ(staff::StaffPickerCaption(StaffPickMode::OtherOperators), QStringLiteral("选择其他操作员"));
    EXPECT_EQ(staff::StaffPickerCaption(StaffPickMode::CopyTargets), QStringLiteral("选择操其他作员"));
    // The where text to start from; the picker adds its conditions to it with and.
    const QString all = QStringLiteral("1=1");
    // The last two arguments are a staff id to leave out and a department. A 0 adds no condition,
    // and useflag=0 is added in each mode tested here.
    EXPECT_EQ(staff::StaffPickerWhere(all, StaffPickMode::AllStaff, 0, 0), QStringLiteral("1=1 and useflag=0"));
    EXPECT_EQ(staff::StaffPickerWhere(all, StaffPickMode::Operators, 0, 2),
              QStringLiteral("1=1 and (loginflag_p=1 or loginflag_m=1) and departmentid=2 and useflag=0"));
    EXPECT_EQ(staff::StaffPickerWhere(all, StaffPickMode::OtherOperators, 1, 0),
              QStringLiteral("1=1 and (loginflag_p=1 or loginflag_m=1) and staffid<>1 and useflag=0"));
    // Copy targets must be able to log in, must not have gly_flag set and must not be member 7. A
    // department of -1 adds no condition, just as 0 does.
    EXPECT_EQ(staff::StaffPickerWhere(all, StaffPickMode::CopyTargets, 7, -1),
              QStringLiteral("1=1 and (loginflag_p=1 or loginflag_m=1) and gly_flag=0 and staffid<>7 and useflag=0"));
    // One keyword is looked for in five columns, with its quote doubled in each of them. The
    // brackets keep the or conditions together when the text is joined to others with and.
    EXPECT_EQ(staff::StaffPickerKeyword(QStringLiteral("a'b")),
              QStringLiteral(" (tablecode like '%a''b%' or name like '%a''b%' or namecode like '%a''b%' or"
                             " by_department like '%a''b%' or by_departmentcode like '%a''b%')"));
}
