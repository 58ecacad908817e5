// What the server decides about master-data writes whatever the client sends:
// coded rights, audit columns, and no delete of a row still in use.

#include "ServerFixture.h"

namespace servertest {
namespace {

// Sends the server's insert, update, delete and multi-row edit requests for master data and checks
// both the answer and the rows left behind. The fixture's helpers join a JSON request from text,
// post it and hand back the reply's msg: empty means done, other text is the refusal. The tests
// then read the database directly, so a write that is refused in words but carried out anyway
// still fails. The operator number in the request decides whose rights apply, 1 being the
// administrator and 2 an operator with fewer rights.
class MasterDataRules : public ServerFixture
{
protected:
    // The arguments are pasted into the JSON as they are, so text values must bring their own
    // single SQL quotes and must not contain a double quote or a backslash.
    std::string insert(const std::string &table, const std::string &cols, const std::string &vals, int opid = 1,
                       int billflag = 0, int billid = 0, long long *newId = nullptr)
    {
        const Json r = post("AA_Insert1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","fldname":")" +
                                                cols + R"(","fldcontent":")" + vals +
                                                R"(","condition":"","repeat":"","tbid":"","billflag":)" +
                                                std::to_string(billflag) + R"(,"billid":)" + std::to_string(billid) +
                                                R"(,"referbillid":0})"));
        // A reply without mytbid sets 0, so a refused insert cannot leave an older id in the
        // caller's variable.
        if (newId)
            *newId = r.contains("mytbid") ? r["mytbid"].get<long long>() : 0;
        // A missing msg must not look like the empty string that means success, hence the marker
        // text.
        return r.value("msg", std::string("<no msg>"));
    }
    // The condition is sent twice, as checkid and as condition. checkfld is fixed to companyid,
    // which suits aa_company, the one table updated through this helper.
    std::string update(const std::string &table, const std::string &set, const std::string &condition, int opid = 1)
    {
        return msg("AA_Update1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","fldcontent":")" + set +
                                       R"(","checkid":")" + condition + R"(","checkfld":"companyid=0","condition":")" +
                                       condition + R"("})"));
    }
    std::string remove(const std::string &table, const std::string &condition, int opid = 1)
    {
        return msg("AA_Delete1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","condition":")" +
                                       condition + R"("})"));
    }
    static std::string today()
    {
        // Local time is used, so the comparisons below expect the server to stamp local dates. A
        // date such as 2023-09-01 takes ten characters and the terminator, which fits the buffer.
        const std::time_t t = std::time(nullptr);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&t));
        return buf;
    }
};

TEST_F(MasterDataRules, CodedRightsOfDictionariesCustomersAndTemplates)
{
    // 张三 (2) may add customers but not delete them, and keeps no dictionary.
    struct Case
    {
        const char *what;
        std::string result;
        bool allowed;
    };
    // The requests run while this list is being built, from top to bottom, so the loop below only
    // compares results that are already there.
    const std::vector<Case> cases = {
        {"add a customer", insert("aa_company", "name,useflag,tablecode", "'张三的客户',0,'Z1'", 2), true},
        {"modify a customer", update("aa_company", "remark='x'", "companyid=5", 2), false},
        {"delete a customer", remove("aa_company", "companyid=36", 2), false},
        {"add a unit", insert("aa_unit", "name,namecode,defaultflag,useflag", "'箱','X',0,0", 2), false},
        {"delete a unit", remove("aa_unit", "unitid=6", 2), false},
        {"edit template lines",
         msg("AA_EditMulit", Ascii("{" + head(1, 2) + R"(,"updateflag":"0","tbcnt":1,"tbname":"aa_chargemodal","fldname":"","fldcontent":"name='x'","condition":"","repeat":"产品模板","tbid":"chargemodalid","checkid":"","checkfld":"","m_tbid":1,"billflag":"0","billid":"0","referbillid":"0","detailtbname0":"aa_chargemodaldetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})")),
         false},
    };
    for (const Case &c : cases) {
        // Success must be exactly empty. A refusal is searched for the key phrase only, since the
        // full message has more text around it.
        if (c.allowed)
            EXPECT_EQ(c.result, "") << c.what;
        else
            EXPECT_NE(c.result.find("您没有此项权限"), std::string::npos) << c.what << ": " << c.result;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_unit WHERE name='箱'"), "0");
    // Customer 36 has no receipts and the administrator can delete it, so here the missing right
    // alone keeps the row.
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_company WHERE companyid=36"), "1");
}

TEST_F(MasterDataRules, AuditColumnsComeFromTheServer)
{
    // Filled by the insert, then used to find the row again. That insert passes billflag 1 and
    // billid 2 and an empty tablecode, and the row ends up with the code KH00037.
    long long id = 0;
    // The client's own stamps are forged here: the server's clock and operator win.
    ASSERT_EQ(insert("aa_company", "name,useflag,startdate,updatetime,updateop,tablecode",
                     "'审计客户',0,'1999-01-01','1999-01-01 00:00:00','某人',''", 1, 1, 2, &id),
              "");
    // The leading space matters, because this text is glued directly behind a column expression.
    const std::string where = " FROM aa_company WHERE companyid=" + std::to_string(id);
    EXPECT_EQ(scalar("SELECT startdate" + where), today());
    EXPECT_EQ(scalar("SELECT substr(updatetime,1,10)" + where), today());
    EXPECT_EQ(scalar("SELECT updateop" + where), "管理员");
    // The code was numbered although the lists were of equal length (an empty last value).
    EXPECT_EQ(scalar("SELECT tablecode" + where), "KH00037");

    EXPECT_EQ(update("aa_company", "remark='改',updatetime='1999-01-01 00:00:00',updateop='某人'",
                     "companyid=" + std::to_string(id)),
              "");
    // One query checks three columns, giving for example 管理员/2023-09-01/改. A NULL in one of them
    // would make the whole joined text NULL and fail the test.
    EXPECT_EQ(scalar("SELECT updateop || '/' || substr(updatetime,1,10) || '/' || remark" + where),
              "管理员/" + today() + "/改");
}

TEST_F(MasterDataRules, RowsInUseAreNotDeleted)
{
    // Customer 1 has receipts, customer 36 none.
    EXPECT_EQ(remove("aa_company", "companyid=1"), "客户【" + scalar("SELECT name FROM aa_company WHERE companyid=1") +
                                                       "】已有收据，不能删除！");
    EXPECT_EQ(remove("aa_company", "companyid=36"), "");
    // One of the two rows is left. A count of 2 would mean the allowed delete did nothing, and 0
    // that the refused one went through.
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_company WHERE companyid IN (1,36)"), "1");

    // A template name whose lines remain is refused with a clear message; an empty one goes.
    const std::string name = scalar("SELECT name FROM aa_chargemodal WHERE chargemodalid=1");
    EXPECT_EQ(remove("aa_chargemodal", "chargemodalid=1"),
              "产品模板【" + name + "】中还有产品明细，请先在产品模板中删除明细！");
    long long empty = 0;
    ASSERT_EQ(insert("aa_chargemodal", "name,namecode,defaultflag,useflag", "'空模板','KMB',0,0", 1, 0, 0, &empty), "");
    EXPECT_EQ(remove("aa_chargemodal", "chargemodalid=" + std::to_string(empty)), "");

    // A unit that receipt lines name is kept; an unused one goes. Nothing of a refused delete is done.
    const std::string used = scalar("SELECT unit_name FROM ss_saledetail LIMIT 1");
    // Receipt lines hold the unit's name, not its id, so the id has to be looked up by name.
    const std::string usedId = scalar("SELECT unitid FROM aa_unit WHERE name='" + used + "'");
    const std::string before = snapshot();
    // The added "or unitid>0" makes the condition reach further units as well, so one unit in use
    // has to stop the delete for all rows it matches.
    EXPECT_EQ(remove("aa_unit", "unitid=" + usedId + " or unitid>0"), "【" + used + "】已被收据使用，不能删除！");
    EXPECT_EQ(snapshot(), before);
    long long unused = 0;
    ASSERT_EQ(insert("aa_unit", "name,namecode,defaultflag,useflag", "'打','D',0,0", 1, 0, 0, &unused), "");
    EXPECT_EQ(remove("aa_unit", "unitid=" + std::to_string(unused)), "");
}

TEST_F(MasterDataRules, TemplateLinesWithoutTheirTemplateIdAreTiedToIt)
{
    // The new line's column list runs from goodsid to amt and has no chargemodalid. The request's
    // m_tbid, 2, is what the server has to fill in.
    const std::string body = Ascii(
        "{" + head() +
        R"(,"updateflag":"0","tbcnt":1,"tbname":"aa_chargemodal","fldname":"","fldcontent":"name='x'","condition":"","repeat":"产品模板","tbid":"chargemodalid","checkid":"","checkfld":"","m_tbid":2,"billflag":"0","billid":"0","referbillid":"0","detailtbname0":"aa_chargemodaldetail","insertcnt0":1,"insertdata0":["goodsid,tablecode,name,qty,price,amt","3,'CP00003','新行',2,5,10","","",""],"editcnt0":0,"delcnt0":0})");
    EXPECT_EQ(msg("AA_EditMulit", body), "");
    EXPECT_EQ(scalar("SELECT chargemodalid FROM aa_chargemodaldetail WHERE name='新行'"), "2");
}

} // namespace
} // namespace servertest
