// The paged read and the generic insert, update and delete.

#include "ServerFixture.h"
#include "AuditLog.h"

#include "Payload.h"

#include <sqlite3.h>
#include <set>
#include <thread>

namespace servertest {
namespace {

class DataMethods : public ServerFixture
{
protected:
    Json pack(int flag, const std::string &table, const std::string &fields, const std::string &sort, int page,
              const std::string &condition, int opid = 1)
    {
        Json body = Json::object();
        body["loginflag"] = "0";
        body["accountid"] = 1;
        body["opid"] = opid;
        body["flag"] = flag;
        body["tablename"] = table;
        body["fldname"] = fields;
        body["sort"] = sort;
        body["curpage"] = page;
        body["condition"] = condition;
        return post("AA_GetPackData", body.dump(-1, ' ', true));
    }
    // The account set's page size (pagesize_p), as the settings window saves it.
    void setPageSize(int rows)
    {
        ASSERT_EQ(post("AA_EditBill", Ascii("{" + head() + R"(,"modalflag":"100","billflag":"0","updateflag":"0","tbid":"0","masterpk":"","masterfldname":"","masterfldcontent":"","passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"xt_accountset","insertcnt0":0,"editcnt0":1,"editdata0":["cfgkey='pagesize_p',cfgvalues=')" + std::to_string(rows) + R"(',name='每页记录数',remark='',typeflag=0","accountsetid=22","accountsetid=0","accountsetid=22"],"delcnt0":0})"))["msg"], "");
    }
    std::string insert(const std::string &table, const std::string &cols, const std::string &vals,
                       const std::string &cond, const std::string &repeat, const std::string &key, int billflag,
                       int billid, int opid = 1, long long *newId = nullptr)
    {
        const Json r = post("AA_Insert1", Ascii("{" + head(1, opid) + R"(,"tbname":")" + table + R"(","fldname":")" +
                                                cols + R"(","fldcontent":")" + vals + R"(","condition":")" + cond +
                                                R"(","repeat":")" + repeat + R"(","tbid":")" + key +
                                                R"(","billflag":)" + std::to_string(billflag) + R"(,"billid":)" +
                                                std::to_string(billid) + R"(,"referbillid":0})"));
        if (newId)
            *newId = r.contains("mytbid") ? r["mytbid"].get<long long>() : 0;
        return r.value("msg", std::string("<no msg>"));
    }
};

TEST_F(DataMethods, OnePageWithItsPageAndRowCounts)
{
    // The demo account set has 36 customers.
    // Page size is the account-set setting pagesize_p.
    const std::string before = scalar("SELECT cfgvalues FROM xt_accountset WHERE cfgkey='pagesize_p'");
    EXPECT_EQ(before, "100");
    Json r = pack(1, "v_aa_companylist a", "*", "companyid asc", 1, "1=1");
    EXPECT_EQ(r["msg"], "");
    EXPECT_EQ(r["datapage"], 1);
    EXPECT_EQ(r["datacount"], 36);
    EXPECT_EQ(rowsOf(r["datacontent"]).rows.size(), 36u);
}

TEST_F(DataMethods, PagesFollowThePageSizeSetting)
{
    ASSERT_EQ(post("AA_EditBill", Ascii("{" + head() + R"(,"modalflag":"100","billflag":"0","updateflag":"0","tbid":"0","masterpk":"","masterfldname":"","masterfldcontent":"","passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"xt_accountset","insertcnt0":0,"editcnt0":1,"editdata0":["cfgkey='pagesize_p',cfgvalues='10',name='每页记录数',remark='',typeflag=0","accountsetid=22","accountsetid=0","accountsetid=22"],"delcnt0":0})"))["msg"], "");
    struct Case { int page; size_t rows; std::string first; };
    for (const Case &c : {Case{1, 10, "KH00001"}, Case{4, 6, "KH00031"}, Case{5, 0, ""}}) {
        const Json r = pack(1, "v_aa_companylist a", "companyid,tablecode,name", "a.companyid asc", c.page, " 1=1 and a.useflag=0 or a.useflag=1");
        EXPECT_EQ(r["datapage"], 4) << c.page;
        EXPECT_EQ(r["datacount"], 36) << c.page;
        const Rows rows = rowsOf(r["datacontent"]);
        EXPECT_EQ(rows.rows.size(), c.rows) << c.page;
        if (c.rows) {
            EXPECT_EQ(rows.at(0, "tablecode"), c.first);
        }
        EXPECT_EQ(rows.columns, (std::vector<std::string>{"companyid", "tablecode", "name"}));
    }
}

// Page after page, a paged read gives the rows of the whole read in its order,
// under the same columns: views with joins, a table without an alias, a source
// narrowed to what the operator may see, sorts by other columns than the key,
// sorts by the names the field list gives its fields.
TEST_F(DataMethods, PagesTogetherAreTheWholeReadInItsOrder)
{
    setPageSize(7);
    struct Case { std::string table, fields, sort, condition; };
    const Case cases[] = {
        {"v_aa_companylist a", "*", "a.name desc", "1=1"},
        {"aa_company", "companyid,name,aa_company.tablecode", "tablecode desc", "useflag=0"},
        {"v_aa_goodslist a", "*", "by_goodstype asc, a.goodsid desc", "1=1"},
        {"v_aa_goodslist", "goodsid,name,by_goodstype", "v_aa_goodslist.name asc", "goodsid > 2"},
        {"v_oa_note", "*", "noteid desc", "1=1"},
        {"v_aa_companylist a", "companyid, lower(a.namecode) AS label, by_companytype", "a.namecode desc, companyid asc", "1=1"},
        // By a name of an expression, alone and inside the sort's own expression.
        {"v_aa_companylist a", "companyid, lower(a.namecode) AS label, by_companytype", "label desc", "1=1"},
        {"v_aa_companylist a", "a.companyid, length(a.name) * 1000 - a.companyid AS weight", "abs(weight) asc", "1=1"},
        // By a name of a plain column, mixed with columns, either way round.
        {"v_aa_goodslist a", "goodsid, a.name AS goodsname, by_goodstype AS kind", "kind desc, a.goodsid asc", "1=1"},
        {"v_aa_goodslist a", "a.*, a.goodsid % 3 AS third", "a.by_goodstype asc, third desc, goodsid desc", "1=1"},
        {"aa_company", "DISTINCT companyid, name AS Custname", "CUSTNAME asc", "useflag=0"},
        // A name that hides a column of the source: the sort means the field.
        {"aa_company", "companyid, name AS tablecode", "tablecode desc, companyid asc", "1=1"},
        // One name for different fields in two reads of the same list and sort:
        // each read is in the order of its own field.
        {"v_aa_companylist a", "companyid, a.name AS label", "label asc, companyid asc", "1=1"},
        {"v_aa_companylist a", "companyid, 0 - a.companyid AS label", "label asc, companyid asc", "1=1"},
    };
    for (const Case &c : cases) {
        const std::string what = c.table + " | " + c.fields + " | " + c.sort;
        const Json whole = pack(0, c.table, c.fields, c.sort, 1, c.condition);
        ASSERT_EQ(whole["msg"], "") << what;
        const Rows all = rowsOf(whole["datacontent"]);
        ASSERT_FALSE(all.rows.empty()) << what;
        std::vector<std::vector<std::string>> paged;
        const Json first = pack(1, c.table, c.fields, c.sort, 1, c.condition);
        ASSERT_EQ(first["msg"], "") << what;
        const int pages = first["datapage"].get<int>();
        EXPECT_EQ(pages, static_cast<int>((all.rows.size() + 6) / 7)) << what;
        for (int page = 1; page <= pages; ++page) {
            const Json r = pack(1, c.table, c.fields, c.sort, page, c.condition);
            ASSERT_EQ(r["msg"], "") << what << " page " << page;
            const Rows rows = rowsOf(r["datacontent"]);
            EXPECT_EQ(rows.columns, all.columns) << what << " page " << page;
            paged.insert(paged.end(), rows.rows.begin(), rows.rows.end());
        }
        EXPECT_EQ(paged, all.rows) << what;
    }
}

// A sort names only the fields of its own request, and a named field of a
// page's sort is read inside the same fence as the list: what the whole read
// refuses, a page refuses too, and nothing is written.
TEST_F(DataMethods, APageSortedByANamedFieldIsRefusedWhereTheWholeReadIs)
{
    struct Case { std::string fields, sort; };
    const Case cases[] = {
        {"companyid, name", "label asc"},
        {"companyid, name AS other", "label asc"},
        {"companyid, a.name AS label", "b.label asc"},
        {"companyid, (SELECT count(*) FROM xt_password p) AS label", "label asc"},
        {"companyid, (SELECT sql FROM sqlite_master LIMIT 1) AS label", "label desc"},
        {"companyid, name AS label", "label asc; DELETE FROM aa_company"},
        {"companyid, name AS label", "label asc --"},
    };
    const std::string before = scalar("SELECT count(*) FROM aa_company");
    for (const Case &c : cases)
        for (const int flag : {0, 1})
            EXPECT_NE(pack(flag, "v_aa_companylist a", c.fields, c.sort, 1, "1=1")["msg"], "")
                << c.fields << " | " << c.sort << " | flag " << flag;
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_company"), before);
}

// A row deleted behind the server's back while the page order is kept is left
// out of its page; the rows around it keep their places.
TEST_F(DataMethods, APageLeavesOutARowDeletedSinceItsOrderWasRead)
{
    auto page = [&] { return rowsOf(pack(1, "v_aa_companylist a", "*", "a.name desc", 1, "1=1")["datacontent"]); };
    const Rows before = page();
    ASSERT_GE(before.rows.size(), 3u);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((m_options.dataFolder + "/account1.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        ASSERT_EQ(sqlite3_exec(db, ("DELETE FROM aa_company WHERE companyid = " + before.at(1, "companyid")).c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::vector<std::vector<std::string>> expected = before.rows;
    expected.erase(expected.begin() + 1);
    const Rows after = page();
    EXPECT_EQ(after.columns, before.columns);
    EXPECT_EQ(after.rows, expected);
}

TEST_F(DataMethods, APageReadAfterAWriteSeesTheWrite)
{
    const std::string cond = "1=1 and a.useflag=0";
    EXPECT_EQ(pack(1, "v_aa_companylist a", "*", "a.name desc", 1, cond)["datacount"], 35);
    long long id = 0;
    EXPECT_EQ(insert("aa_company", "name,namecode,useflag,tablecode", "'龙华新客户','LHXKH',0", "tablecode=''",
                     "客户编号", "companyid", 1, 2, 1, &id),
              "");
    const Json r = pack(1, "v_aa_companylist a", "*", "a.name desc", 1, cond);
    EXPECT_EQ(r["datacount"], 36);
    EXPECT_EQ(r["datapage"], 1);
    const Rows rows = rowsOf(r["datacontent"]);
    ASSERT_EQ(rows.rows.size(), 36u);
    // The rows come in the order of the sort.
    for (size_t i = 1; i < rows.rows.size(); ++i)
        EXPECT_GE(QString::fromStdString(rows.at(i - 1, "name")).compare(QString::fromStdString(rows.at(i, "name"))), 0);
    // (A customer with receipts is never deleted: the new one goes.)
    EXPECT_EQ(msg("AA_Delete1", "{" + head() + R"(,"tbname":"aa_company","condition":"companyid=)" +
                                    std::to_string(id) + R"("})"),
              "");
    EXPECT_EQ(pack(1, "v_aa_companylist a", "*", "a.name desc", 1, cond)["datacount"], 35);
}

// The ordered keys of a paged read are kept while none of the tables behind
// it changes: a write elsewhere (another table, another account set) keeps
// them, a write to a table the read reads (also behind its view) renews them.
TEST_F(DataMethods, APageOrderIsKeptUntilATableItReadsChanges)
{
    const std::string sort = "by_companytype asc, a.companyid asc";
    auto firstCode = [&] { return rowsOf(pack(1, "v_aa_companylist a", "*", sort, 1, "1=1")["datacontent"]).at(0, "tablecode"); };
    auto count = [&] { return pack(1, "v_aa_companylist a", "*", sort, 1, "1=1")["datacount"].get<int>(); };
    ASSERT_EQ(count(), 36);
    // A row added behind the server's back shows only once the cached order is renewed.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((m_options.dataFolder + "/account1.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO aa_company (tablecode, name, useflag) VALUES ('OUTSIDE', '外部', 0)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // Writes to other tables, and to the same table of another account set.
    EXPECT_EQ(insert("aa_goods", "tablecode,name", "'G-X','别的表'", "tablecode='G-X'", "产品", "goodsid", 0, 0), "");
    EXPECT_EQ(msg("AA_Update1", "{" + head(2, 1) + R"(,"tbname":"aa_company","fldcontent":"remark='x'","checkid":"companyid=1","checkfld":"companyid<0","condition":"companyid=1"})"), "");
    EXPECT_EQ(count(), 36);
    // A change of a category behind the view renews the order (and shows the outside row).
    const std::string before = firstCode();
    EXPECT_EQ(msg("AA_Tree1", Ascii("{" + head() + R"(,"treeflag":"1","updateflag":"0","tbname":"aa_companytype","fldcontent":"name='ZZ最后'","checkfld":"","keyid":"companytypeid","tbid":1,"parentid":-1})")), "");
    EXPECT_EQ(count(), 37);
    EXPECT_NE(firstCode(), before);
}

// Each changed record is logged under its own id, as its record log reads it
// ("billid=<id> and logflag=<kind>").
TEST_F(DataMethods, AnUpdateLogsTheIdsOfTheChangedRecords)
{
    EXPECT_EQ(msg("AA_Update1", Ascii("{" + head() + R"(,"tbname":"aa_goods","fldcontent":"remark='改过'","checkid":"goodsid=6","checkfld":"goodsid<0","condition":"goodsid=6"})")), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_log WHERE billid=6 AND logflag=1 AND opcontent LIKE '修改：产品目录%'"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_log WHERE billid=0 AND opcontent LIKE '修改：%'"), "0");
    // The product is named by its code and name, never by "goodsid=6".
    EXPECT_EQ(scalar("SELECT opcontent FROM xt_log WHERE billid=6 AND logflag=1"),
              "修改：产品目录 " + scalar("SELECT tablecode || ' ' || name FROM aa_goods WHERE goodsid=6"));
    // A table without codes keeps its condition.
    EXPECT_EQ(msg("AA_Update1", Ascii("{" + head() + R"(,"tbname":"aa_unit","fldcontent":"namecode='GG'","checkid":"unitid=1","checkfld":"unitid<0","condition":"unitid=1"})")), "");
    EXPECT_EQ(scalar("SELECT opcontent FROM xt_log WHERE logid=(SELECT max(logid) FROM xt_log)"), "修改：计量单位 unitid=1");
    // Several rows at once: one log row each.
    EXPECT_EQ(msg("AA_Update1", Ascii("{" + head() + R"x(,"tbname":"aa_company","fldcontent":"remark='批量'","checkid":"companyid<0","checkfld":"companyid<0","condition":"companyid in (2,3)"})x")), "");
    EXPECT_EQ(scalar("SELECT group_concat(billid) FROM (SELECT billid FROM xt_log WHERE logflag=3 AND opcontent LIKE "
                     "'修改：客户目录%' ORDER BY billid)"),
              "2,3");
}

TEST_F(DataMethods, NoMatchingRowStillGivesTheColumnDefinitions)
{
    const Json r = pack(0, "ss_saledetail a", "*", "saledetailid asc", 1, "saleid=0");
    EXPECT_EQ(r["msg"], "");
    EXPECT_EQ(r["datacount"], 0);
    EXPECT_EQ(r["datapage"], 0);
    ASSERT_FALSE(r["datacontent"].get<std::string>().empty());
    const Rows rows = rowsOf(r["datacontent"]);
    EXPECT_TRUE(rows.rows.empty());
    ASSERT_GE(rows.columns.size(), 20u);
    EXPECT_EQ(rows.columns[0], "saledetailid");
    EXPECT_NE(rows.column("goodsid"), -1);
    EXPECT_NE(rows.column("qy1"), -1);
}

TEST_F(DataMethods, TheDialectsFormsAreUnderstood)
{
    struct Case
    {
        std::string table, fields, sort, condition;
        size_t rows;
    };
    const std::vector<Case> cases = {
        // The scan: top 1, and "=" without regard to letter case.
        {"v_aa_goodslist a", "top 1 *", "goodsid asc", " (a.tablecode='cp00003' or a.barcode='cp00003') and a.useflag=0", 1},
        {"v_ss_sale a", "*", "saleid desc", "datediff(day,a.billdate,getdate())=0", 2},
        {"v_ss_sale a", "*", "saleid desc", "datediff(month,a.billdate,getdate())<=1", 8},
        {"v_ss_sale a", "*", "saleid desc", "convert(nvarchar(20),a.billdate,23)=convert(nvarchar(20),getdate(),23)", 2},
        {"v_oa_callboard", "title,by_op,opdate,callboardid", "callboardid desc",
         "startdate<=getdate() and enddate>=getdate()", 2},
        {"v_ss_sale a", "*", "saleid desc",
         "exists (select 1 from ss_saledetail x where a.saleid=x.saleid and x.name like '%物业%')", 2},
        {"aa_staff a", "name", "name asc", "zg_flag=1 and useflag=0", 1},
        {"xt_accountset a", "cfgkey,cfgvalues", "accountsetid desc", "typeflag=0", 22},
        {"aa_chargetype a", "top 1 name", "defaultflag asc,name asc", "defaultflag=1 and useflag=0", 1},
        {"v_aa_goodslist a", "*", "goodsid asc", "isnull(a.remark,'')='' and len(a.name)>=2", 30},
    };
    for (const Case &c : cases) {
        const Json r = pack(c.table == "aa_staff a" ? 3 : 0, c.table, c.fields, c.sort, 1, c.condition);
        EXPECT_EQ(r["msg"], "") << c.condition;
        EXPECT_EQ(rowsOf(r["datacontent"]).rows.size(), c.rows) << c.condition;
    }
}

TEST_F(DataMethods, TypesOfTheColumnsFollowTheSchema)
{
    const Json r = pack(0, "v_aa_goodslist a", "*", "goodsid asc", 1, "goodsid=1");
    const std::string doc = QByteArray::fromBase64(QByteArray::fromStdString(r["datacontent"])).toStdString();
    EXPECT_NE(doc.find(R"({"class":"Column","Name":"useflag","DataType":"Boolean")"), std::string::npos);
    EXPECT_NE(doc.find(R"({"class":"Column","Name":"price","DataType":"FmtBCD","Precision":18,"Scale":6)"), std::string::npos);
    EXPECT_NE(doc.find(R"({"class":"Column","Name":"startdate","DataType":"Date")"), std::string::npos);
    EXPECT_NE(doc.find(R"({"class":"Column","Name":"updatetime","DataType":"DateTime")"), std::string::npos);
    EXPECT_NE(doc.find(R"({"class":"Column","Name":"picfile","DataType":"Blob")"), std::string::npos);
    EXPECT_NE(doc.find(R"({"class":"Column","Name":"by_filename","DataType":"WideString")"), std::string::npos);
}

TEST_F(DataMethods, InsertTestsForADuplicateAndAnswersTheNewKey)
{
    long long id = 0;
    EXPECT_EQ(insert("aa_department", "name,namecode,controller,billmark,remark,useflag", "'市场部','SCB','','SC','',0",
                     "name='市场部'", "名称", "departmentid", 0, 0, 1, &id),
              "");
    EXPECT_GT(id, 4);
    EXPECT_EQ(scalar("SELECT name FROM aa_department WHERE departmentid=" + std::to_string(id)), "市场部");
    EXPECT_EQ(insert("aa_department", "name,namecode,controller,billmark,remark,useflag", "'市场部','SCB','','SC','',0",
                     "name='市场部'", "名称", "departmentid", 0, 0),
              "名称已存在，请重新输入！");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_department WHERE name='市场部'"), "1");
}

TEST_F(DataMethods, InsertRefusesAKeyTheClientChose)
{
    const std::string before = snapshot();
    EXPECT_EQ(insert("aa_company", "companyid,tablecode,name", "99999,'K9','自选键'", "tablecode='K9'", "客户",
                     "companyid", 0, 0),
              "不允许的操作：不能指定companyid");
    EXPECT_EQ(insert("aa_department", "name,DepartmentID", "'自选部',77", "name='自选部'", "名称", "departmentid", 0, 0),
              "不允许的操作：不能指定departmentid");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DataMethods, TextAfterTheBodysClosingBraceIsRefused)
{
    const std::string body = Ascii("{" + head() + R"(,"tbname":"aa_department","fldname":"name","fldcontent":"'尾巴部'",)"
                                                  R"("condition":"name='尾巴部'","repeat":"名称","tbid":"departmentid",)"
                                                  R"("billflag":0,"billid":0,"referbillid":0})");
    // The session is given: the fixture cannot read it from a body it cannot parse.
    const std::string session = sessionOf(1, 1);
    for (const std::string &tail : std::vector<std::string>{"}", " x", "{}", "\n{\"a\":1}", std::string(1, '\0') + "x"}) {
        EXPECT_EQ(msgWith("AA_Insert1", body + tail, session), "请求格式错误！") << tail;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_department WHERE name='尾巴部'"), "0");
    // White space after it is no text.
    EXPECT_EQ(msg("AA_Insert1", body + " \r\n"), "");
}

TEST_F(DataMethods, InsertNumbersTheCodeWhenAskedToAndNotOtherwise)
{
    long long id = 0;
    // A product without a code: the value list is one item short (billflag 1, billid 1).
    EXPECT_EQ(insert("aa_goods", "name,namecode,price,useflag,startdate,updatetime,updateop,tablecode",
                     "'新产品','XCP',12.5,0,'2023-09-01','2023-09-01 10:00:00','管理员'", "tablecode=''", "产品编号",
                     "goodsid", 1, 1, 1, &id),
              "");
    EXPECT_EQ(scalar("SELECT tablecode FROM aa_goods WHERE goodsid=" + std::to_string(id)), "CP00031");
    // A customer (billid 2) and a typed code that must not repeat.
    EXPECT_EQ(insert("aa_company", "name,namecode,useflag,tablecode", "'新客户','XKH',0", "tablecode=''", "客户编号",
                     "companyid", 1, 2, 1, &id),
              "");
    EXPECT_EQ(scalar("SELECT tablecode FROM aa_company WHERE companyid=" + std::to_string(id)), "KH00037");
    EXPECT_EQ(insert("aa_company", "name,namecode,useflag,tablecode", "'又一个','YYG',0,'kh00037'",
                     "tablecode='kh00037'", "客户编号", "companyid", 0, 2),
              "客户编号已存在，请重新输入！");
}

TEST_F(DataMethods, UpdateRefusesADuplicateAndChangesOnlyItsRow)
{
    const std::string body = "{" + head() + R"(,"tbname":"aa_department","fldcontent":"name='财务部',namecode='CWB'","checkid":"departmentid=2","checkfld":"name='财务部'","condition":"departmentid=2"})";
    EXPECT_EQ(msg("AA_Update1", Ascii(body)), "该记录已存在（编号或名称重复），请重新输入！");
    const std::string ok = "{" + head() + R"(,"tbname":"aa_department","fldcontent":"name='销售一部',controller='张''三'","checkid":"departmentid=2","checkfld":"name='销售一部'","condition":"departmentid=2"})";
    EXPECT_EQ(msg("AA_Update1", Ascii(ok)), "");
    EXPECT_EQ(scalar("SELECT name || '/' || controller FROM aa_department WHERE departmentid=2"), "销售一部/张'三");
    EXPECT_EQ(scalar("SELECT name FROM aa_department WHERE departmentid=1"), "管理部");
    // The announcement's reader counts a view.
    EXPECT_EQ(msg("AA_Update1", "{" + head() + R"(,"tbname":"oa_callboard","fldcontent":"viewcnt=viewcnt+1","checkid":"callboardid=1","checkfld":"callboardid<0","condition":"callboardid=1"})"), "");
    EXPECT_EQ(scalar("SELECT viewcnt FROM oa_callboard WHERE callboardid=1"), "1");
}

TEST_F(DataMethods, AnOperatorChangesOnlyHisOwnSettingsInTheStaffTable)
{
    const std::string mine = "{" + head(1, 2) + R"(,"tbname":"aa_staff","fldcontent":"idlemin=5,printwayid=null","checkid":"staffid=2","checkfld":"staffid=0","condition":"staffid=2"})";
    EXPECT_EQ(msg("AA_Update1", mine), "");
    EXPECT_EQ(scalar("SELECT idlemin || '/' || ifnull(printwayid,'null') FROM aa_staff WHERE staffid=2"), "5/null");
    const std::string other = "{" + head(1, 2) + R"(,"tbname":"aa_staff","fldcontent":"idlemin=5","checkid":"staffid=1","checkfld":"staffid=0","condition":"staffid=1"})";
    EXPECT_NE(msg("AA_Update1", other), "");
    const std::string admin = "{" + head(1, 2) + R"(,"tbname":"aa_staff","fldcontent":"gly_flag=1","checkid":"staffid=2","checkfld":"staffid=0","condition":"staffid=2"})";
    EXPECT_EQ(msg("AA_Update1", admin), "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
    EXPECT_EQ(scalar("SELECT gly_flag FROM aa_staff WHERE staffid=2"), "0");
}

TEST_F(DataMethods, DeleteOfALogRowIsForAdministratorsOnly)
{
    post("XT_Refresh", "{" + head() + R"(,"refreshflag":0})");
    EXPECT_EQ(msg("AA_Delete1", "{" + head() + R"(,"tbname":"aa_department","condition":"departmentid=4"})"), "");
    const std::string logid = scalar("SELECT max(logid) FROM xt_log");
    ASSERT_NE(logid, "<null>");
    EXPECT_EQ(msg("AA_Delete1", "{" + head(1, 2) + R"(,"tbname":"xt_log","condition":"logid=)" + logid + R"("})"),
              "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
    EXPECT_EQ(msg("AA_Delete1", "{" + head(1, 1) + R"(,"tbname":"xt_log","condition":"logid=)" + logid + R"("})"), "");
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_log WHERE logid=" + logid), "0");
    EXPECT_EQ(msg("AA_Delete1", "{" + head() + R"(,"tbname":"aa_department","condition":"departmentid=4"})"),
              "记录不存在或不能删除！");
}

TEST_F(DataMethods, AnOperatorWhoIsNotOfTheAccountSetIsRefused)
{
    const Json r = pack(0, "aa_unit a", "*", "unitid asc", 1, "", 99);
    EXPECT_EQ(r["msg"], "操作员不存在或已停用，请重新登录！");
    EXPECT_NE(msg("AA_Insert1", Ascii("{" + head(1, 3) + R"(,"tbname":"aa_unit","fldname":"name","fldcontent":"'箱'","condition":"","repeat":"","tbid":"unitid","billflag":0,"billid":0,"referbillid":0})")), "");
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

// The server writes large reads with its own row writer; its documents must be
// byte for byte those of core's writer.
TEST_F(DataMethods, TheRowWriterWritesWhatCoresWriterWrites)
{
    // Values that test the escapes and the number forms.
    ASSERT_EQ(post("AA_Update1", Ascii("{" + head() + R"~(,"tbname":"aa_goods","fldcontent":"remark='引号\"反斜杠\\\\斜杠/制表\t换行\n回车\r表情😀',price=1234567.125,startdate='2024-02-29',updatetime='2023-09-01 23:59:59'","checkid":"goodsid=1","checkfld":"goodsid<0","condition":"goodsid=1"})~"))["msg"], "");
    ASSERT_EQ(post("AA_Update1", "{" + head() + R"~(,"tbname":"aa_goods","fldcontent":"price=-0.5,useflag=1","checkid":"goodsid=2","checkfld":"goodsid<0","condition":"goodsid=2"})~")["msg"], "");
    server::Database db(m_options.dataFolder);
    db.open(false);
    server::Connection c = db.account(1);
    for (const char *sql : {"SELECT * FROM v_aa_goodslist ORDER BY goodsid", "SELECT * FROM v_oa_callboard",
                            "SELECT * FROM v_ss_sale", "SELECT * FROM ss_saledetail", "SELECT * FROM v_aa_stafflist",
                            "SELECT * FROM aa_stafflvcfg", "SELECT * FROM ss_saledetail WHERE saleid = 0",
                            "SELECT * FROM v_aa_picfilelist", "SELECT * FROM xt_billconfig"}) {
        server::Statement a = c.prepare(sql);
        server::Statement b = c.prepare(sql);
        int rowsA = 0, rowsB = 0;
        const std::string fast = server::Payload::fromStatement(a, &rowsA).joined();
        const std::string core = server::Payload::fromStatementByCoreWriter(b, &rowsB);
        EXPECT_EQ(rowsA, rowsB) << sql;
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(fast)).toStdString(),
                  QByteArray::fromBase64(QByteArray::fromStdString(core)).toStdString())
            << sql;
        EXPECT_EQ(fast, core) << sql;
    }
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

// Texts are written a word at a time between the characters that need a
// look: each such character, at every place within a word, comes out as
// core's writer writes it.
// Columns of one name but another declared type, read one after another by
// the same thread, are each written as their own type.
TEST_F(DataMethods, ColumnsOfOneNameButAnotherTypeAreWrittenAsTheirType)
{
    server::Database db(m_options.dataFolder);
    db.open(false);
    server::Connection c = db.account(1);
    for (const char *sql : {"SELECT goodsid AS x FROM aa_goods ORDER BY goodsid",
                            "SELECT name AS x FROM aa_goods ORDER BY goodsid",
                            "SELECT price AS x FROM aa_goods ORDER BY goodsid",
                            "SELECT goodsid AS x FROM aa_goods ORDER BY goodsid"}) {
        server::Statement a = c.prepare(sql);
        server::Statement b = c.prepare(sql);
        EXPECT_EQ(server::Payload::fromStatement(a).joined(), server::Payload::fromStatementByCoreWriter(b)) << sql;
    }
}

// Dates and times as the schema's types read them: what the calendar or the
// clock has no place for is written as null, as core's writer does.
TEST_F(DataMethods, TheRowWriterReadsDatesAsCoresWriterDoes)
{
    server::Database db(m_options.dataFolder);
    db.open(false);
    server::Connection c = db.account(1);
    const char *const texts[] = {"2024-02-29", "2023-02-29", "2000-02-29", "1900-02-29", "0000-01-01", "0001-01-01",
                                 "9999-12-31", "2023-04-31", "2023-04-30 23:59:59", "2023-09-01 24:00:00",
                                 "2023-09-01 23:60:00", "2023-09-01 23:59:60", "2023-09-01T08:05", "2023-9-1", "x"};
    c.exec("DELETE FROM aa_goods");
    int id = 0;
    for (const char *text : texts) {
        server::Statement s = c.prepare("INSERT INTO aa_goods (goodsid, name, startdate, updatetime) VALUES (?, 'd', ?, ?)");
        s.bind(1, ++id).bind(2, text).bind(3, text);
        s.run();
    }
    const char *sql = "SELECT goodsid, startdate, updatetime FROM aa_goods ORDER BY goodsid";
    server::Statement a = c.prepare(sql);
    server::Statement b = c.prepare(sql);
    const std::string fast = server::Payload::fromStatement(a).joined();
    const std::string core = server::Payload::fromStatementByCoreWriter(b);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(fast)).toStdString(),
              QByteArray::fromBase64(QByteArray::fromStdString(core)).toStdString());
}

TEST_F(DataMethods, TheRowWriterEscapesACharacterWhereverItStands)
{
    // Code points: quote, backslash, slash, tab, a control character, DEL,
    // two-, three- and four-byte characters.
    const int specials[] = {34, 92, 47, 9, 1, 127, 233, 20013, 128512};
    std::string values;
    int id = 0;
    for (int special : specials) {
        for (int before = 0; before < 17; ++before) {
            values += (values.empty() ? "" : ",");
            values += "('W" + std::to_string(++id) + "','w',substr('abcdefghijklmnopq',1," + std::to_string(before) +
                      ") || char(" + std::to_string(special) + ") || 'rstuvwxyz0123456')";
        }
    }
    execute("INSERT INTO aa_goods (tablecode, name, remark) VALUES " + values);
    server::Database db(m_options.dataFolder);
    db.open(false);
    server::Connection c = db.account(1);
    const char *sql = "SELECT goodsid, remark FROM aa_goods WHERE tablecode LIKE 'W%' ORDER BY goodsid";
    server::Statement a = c.prepare(sql);
    server::Statement b = c.prepare(sql);
    int rowsA = 0, rowsB = 0;
    const std::string fast = server::Payload::fromStatement(a, &rowsA).joined();
    const std::string core = server::Payload::fromStatementByCoreWriter(b, &rowsB);
    EXPECT_EQ(rowsA, id);
    EXPECT_EQ(rowsB, id);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(fast)).toStdString(),
              QByteArray::fromBase64(QByteArray::fromStdString(core)).toStdString());
    EXPECT_EQ(fast, core);
}

// A read of several megabytes is written into many blocks and sent block by
// block: the reply over HTTP must be, byte for byte, the envelope around what
// core's writer writes for the same rows.
TEST_F(DataMethods, AReadOfManyBlocksComesOverHttpAsCoresWriterWritesIt)
{
    execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16000) "
            "INSERT INTO aa_goods (tablecode, name, price) "
            "SELECT 'B' || i, '批量' || printf('%0150d', i), i / 8.0 FROM n");
    const std::string count = scalar("SELECT count(*) FROM aa_goods");
    Json body = Json::object();
    body["loginflag"] = "0";
    body["accountid"] = 1;
    body["opid"] = 1;
    body["flag"] = 0;
    body["tablename"] = "aa_goods a";
    body["fldname"] = "*";
    body["sort"] = "goodsid asc";
    body["curpage"] = 1;
    body["condition"] = "1=1";
    const std::string reply = postRaw("AA_GetPackData", body.dump(-1, ' ', true));

    server::Database db(m_options.dataFolder);
    db.open(false);
    server::Connection c = db.account(1);
    server::Statement s = c.prepare("SELECT * FROM aa_goods a WHERE 1=1 ORDER BY goodsid asc");
    const std::string core = server::Payload::fromStatementByCoreWriter(s);
    ASSERT_GT(core.size(), 2 * server::BlockText::kBlock);
    EXPECT_TRUE(reply == R"({"result":[{"msg":"","datacontent":")" + core + R"(","datapage":1,"datacount":)" + count +
                             "}]}")
        << reply.substr(0, 200);
}

TEST(BlockTextTest, WritesAcrossBlocksReadBackWhole)
{
    server::BlockText text;
    std::string want;
    // Pieces that end a block exactly, cross its end, and fill whole blocks.
    const size_t sizes[] = {server::BlockText::kFirstBlock - 5, 5, 3, server::BlockText::kBlock - 3,
                            server::BlockText::kBlock + 17, 1};
    char fill = 'a';
    for (size_t n : sizes) {
        const std::string piece(n, fill++);
        text.append(piece);
        want += piece;
    }
    ASSERT_EQ(text.size(), want.size());
    EXPECT_TRUE(text.joined() == want);
    // Read from any offset, a block's rest at a time, it is the same text.
    for (size_t start : {size_t(0), server::BlockText::kFirstBlock - 1, server::BlockText::kFirstBlock,
                         server::BlockText::kFirstBlock + server::BlockText::kBlock, want.size() - 1}) {
        SCOPED_TRACE(start);
        std::string read;
        for (size_t at = start; at < want.size();) {
            const std::string_view part = text.from(at);
            ASSERT_FALSE(part.empty());
            read += part;
            at += part.size();
        }
        EXPECT_TRUE(read == want.substr(start));
    }
    EXPECT_TRUE(text.from(want.size()).empty());
    // Room asked for that the last block lacks starts a new block; what is
    // not committed is not part of the text.
    size_t available = 0;
    char *to = text.room(server::BlockText::kFirstBlock, available);
    EXPECT_GE(available, server::BlockText::kFirstBlock);
    to[0] = '!';
    text.commit(1);
    EXPECT_EQ(text.size(), want.size() + 1);
    EXPECT_EQ(text.joined().back(), '!');
}

// The start of every full-size block a text holds.
std::set<const char *> BlockStarts(const server::BlockText &text)
{
    std::set<const char *> starts;
    for (size_t at = server::BlockText::kFirstBlock; at < text.size(); at += server::BlockText::kBlock)
        starts.insert(text.from(at).data());
    return starts;
}

TEST(BlockTextTest, FreedBlocksAreKeptUpToTheCapAndServeTheNextText)
{
    using server::BlockText;
    const auto textOf = [](size_t blocks) {
        BlockText text;
        text.append(std::string(BlockText::kFirstBlock + blocks * BlockText::kBlock, 'x'));
        return text;
    };
    {
        // More blocks than are kept: the rest go back to the heap.
        const BlockText big = textOf(BlockText::kKeptBlocks + 6);
    }
    EXPECT_EQ(BlockText::keptBlocks(), BlockText::kKeptBlocks);

    std::set<const char *> first;
    {
        const BlockText text = textOf(4);
        first = BlockStarts(text);
        ASSERT_EQ(first.size(), 4u);
        EXPECT_EQ(BlockText::keptBlocks(), BlockText::kKeptBlocks - 4);
    }
    EXPECT_EQ(BlockText::keptBlocks(), BlockText::kKeptBlocks);
    // The next text, written from another thread as a server worker would,
    // is written into the blocks the last one gave back.
    std::set<const char *> second;
    std::thread([&] {
        const BlockText text = textOf(4);
        second = BlockStarts(text);
        EXPECT_TRUE(text.joined() == std::string(text.size(), 'x'));
    }).join();
    EXPECT_EQ(second, first);
    EXPECT_EQ(BlockText::keptBlocks(), BlockText::kKeptBlocks);
}

// The system log names the list an operator knows, never the table behind it.
TEST(AuditLogText, TablesReadAsTheirListsCaptions)
{
    const std::pair<const char *, const char *> cases[] = {
        {"导入新增：aa_company", "导入新增：客户目录"},
        {"导入修改：aa_goods", "导入修改：产品目录"},
        {"删除：aa_department departmentid=4", "删除：部门目录 departmentid=4"},
        {"新增：aa_goodstype", "新增：产品分类"},
        {"新增：oa_callboard", "新增：内部公告"},
        {"修改：aa_unit unitid=1", "修改：计量单位 unitid=1"},
        {"新增：some_table", "新增：some_table"}, // unknown: as written
        {"修改系统设置", "修改系统设置"},
        {"审核", "审核"},
    };
    for (const auto &[raw, shown] : cases)
        EXPECT_EQ(server::AuditLog::readable(raw), shown) << raw;
}

TEST_F(DataMethods, TheLogOfADeletionNamesTheList)
{
    EXPECT_EQ(msg("AA_Delete1", "{" + head() + R"(,"tbname":"aa_department","condition":"departmentid=4"})"), "");
    EXPECT_EQ(scalar("SELECT opcontent FROM xt_log WHERE logid=(SELECT max(logid) FROM xt_log)"),
              "删除：部门目录 departmentid=4");
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

// Plain values of an insert are bound to a statement the connection keeps,
// not written into the SQL; each must be stored exactly as the same literal
// written into an INSERT would be, whatever the column's affinity, also when
// the kept statement is used again. The flag and the whole number take every
// spelling of a value that fits them; the text column every other literal.
TEST_F(DataMethods, BoundValuesAreStoredAsTheirLiteralsWouldBe)
{
    const std::vector<std::string> rows = {
        "'a','12',1,2",
        "'b',12,1.0,'3'",
        "'c',1.5,'1',-0",
        "'d',NULL,0,+7",
        "'e''s',.5,1.,007",
        "'f',-9223372036854775808,'0',null",
        "'g','',-0,'-25'",
        "'h',3.14159265358979323846,0.0,12.",
        "'i',99999999999999999999,'1.0',+0",
        "'j','1.50',-0.0,2147483647",
        "'k',123456789012345678,1,-2147483648",
        "'l',-.25,0,'007'",
        "'m',-0.5,1,NULL",
        "'n','x',0,5.",
    };
    const std::string columns = "name,namecode,defaultflag,typeflag";
    auto stored = [&](long long id) {
        return scalar("SELECT typeof(name)||quote(name)||'|'||typeof(namecode)||quote(namecode)||'|'||"
                      "typeof(defaultflag)||quote(defaultflag)||'|'||typeof(typeflag)||quote(typeflag) "
                      "FROM aa_remark WHERE remarkid = " +
                      std::to_string(id));
    };
    for (int round = 0; round < 2; ++round) {
        for (const std::string &values : rows) {
            SCOPED_TRACE(values);
            long long id = 0;
            ASSERT_EQ(insert("aa_remark", columns, values, "", "", "remarkid", 0, 0, 1, &id), "");
            ASSERT_GT(id, 0);
            execute("INSERT INTO aa_remark (" + columns + ") VALUES (" + values + ")");
            const long long written = std::stoll(scalar("SELECT max(remarkid) FROM aa_remark"));
            EXPECT_EQ(stored(id), stored(written));
        }
    }
}

} // namespace
} // namespace servertest
