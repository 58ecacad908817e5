// Receipts with their lines, the bill operations, the system settings and the
// other master/detail saves.

#include "ServerFixture.h"

#include "SqlFunctions.h"

namespace servertest {
namespace {

// The bodies are long literal requests. In them the detail rows are numbered across all tables of
// a request: two rows of one table are insertdata0 and insertdata1, and the settings request puts
// the edit of its second table in editdata1. The counts per table tell the server where each table
// ends.
class BillMethods : public ServerFixture
{
protected:
    // Uses the server's own clock and format, so the expected receipt numbers are built from the
    // same date text as the server's.
    static std::string today() { return server::SqlFunctions::formatDate(server::SqlFunctions::now()); }
    // Takes the dashes out, as the receipt number has the date without them: 2023-09-01 becomes
    // 20230901.
    static std::string compactToday()
    {
        std::string t = today();
        t.erase(std::remove(t.begin(), t.end(), '-'), t.end());
        return t;
    }
    // A new receipt with one line, as the receipt frame sends it.
    std::string newBillBody(const std::string &billid, int passflag, const std::string &lineValues,
                            int opid = 2)
    {
        // updateflag 1 with tbid 0 asks for a new receipt. billid carries the number typed by the
        // user, and an empty one leaves the numbering to the server. The header totals are fixed
        // at quantity 2 and amount 5, whatever line the caller passes, while passflag 1 asks to
        // audit the receipt in the same save.
        return Ascii("{" + head(1, opid) +
                     R"~(,"modalflag":"1","billflag":"0","updateflag":"1","tbid":0,"masterpk":"saleid",)~"
                     R"~("masterfldname":"billsource,billdate,op_name,billtype,companyid,kh_name,linkman,totalqty,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1",)~"
                     R"~("masterfldcontent":"0,')~" + today() +
                     R"~(','张三',0,1,'北京华远科技有限公司','王经理',2,5,'伍元整','0','0','5','￥','','','','','','','','','',''","passflag":)~" +
                     std::to_string(passflag) + R"~(,"tbcnt":"1","picfilecnt":"0","billid":")~" + billid +
                     R"~(","detailtbname0":"ss_saledetail","insertcnt0":1,"insertdata0":["goodsid,tablecode,name,qty,price,amt",")~" +
                     lineValues + R"~(","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0})~");
    }
};

TEST_F(BillMethods, ANewReceiptGetsTheNextNumberOfTheDayAndItsLines)
{
    const Json r = post("AA_EditBill", newBillBody("", 0, "1,'CP00001','物业管理费',2,2.5,5"));
    ASSERT_EQ(r["msg"], "");
    const long long id = r["tbid"].get<long long>();
    // The new id must lie above the receipts the test database starts with, so the checks below
    // cannot read one of those by mistake.
    ASSERT_GT(id, 8);
    const std::string sid = std::to_string(id);
    // 0003 is expected for the first save because two numbers of today are already taken in the
    // starting data.
    EXPECT_EQ(scalar("SELECT billcode FROM ss_sale WHERE saleid=" + sid), "SK-" + compactToday() + "-0003");
    // The state is 0 because passflag was 0, and the operator is the one of the request's head,
    // here 2.
    EXPECT_EQ(scalar("SELECT billstate || '/' || opid || '/' || kh_name FROM ss_sale WHERE saleid=" + sid),
              "0/2/北京华远科技有限公司");
    // The request does not say which receipt its line belongs to; the server must give it the new
    // id. One line with the amount 5 shows that it did.
    EXPECT_EQ(scalar("SELECT count(*) || '/' || sum(amt) FROM ss_saledetail WHERE saleid=" + sid), "1/5");
    // The next one follows, and an audited save gets state 1.
    const Json r2 = post("AA_EditBill", newBillBody("", 1, "2,'CP00002','停车管理费',1,5,5", 1));
    // Saved by operator 1, since operator 2 may not audit. The number moves on to 0004, and
    // emp_name holds the name of operator 1.
    ASSERT_EQ(r2["msg"], "");
    EXPECT_EQ(scalar("SELECT billcode || '/' || billstate || '/' || emp_name FROM ss_sale WHERE saleid=" +
                     std::to_string(r2["tbid"].get<long long>())),
              "SK-" + compactToday() + "-0004/1/管理员");
}

TEST_F(BillMethods, ATypedNumberIsKeptAndMustNotRepeat)
{
    EXPECT_EQ(post("AA_EditBill", newBillBody("A-100", 0, "1,'CP00001','物业管理费',2,2.5,5"))["msg"], "");
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale WHERE billcode='A-100'"), "1");
    const std::string before = snapshot();
    // The number differs from the stored one just in the case of its letter, yet it counts as a
    // repeat. The message quotes it as it was typed, in lower case.
    EXPECT_EQ(post("AA_EditBill", newBillBody("a-100", 0, "1,'CP00001','物业管理费',2,2.5,5"))["msg"],
              "单据编号a-100已存在，请重新输入！");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BillMethods, OneFailingDetailRowRollsTheWholeSaveBack)
{
    // The header and the first line are in order; the second line names a column that does not
    // exist. The failure therefore comes when there is already something to undo.
    const std::string bad = Ascii("{" + head(1, 2) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"1","tbid":0,"masterpk":"saleid","masterfldname":"billsource,billdate,op_name,billtype,kh_name,totalqty,totalamt","masterfldcontent":"0,'2023-09-01','张三',0,'测试客户',3,8","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":2,"insertdata0":["goodsid,name,qty,price,amt","1,'物业管理费',1,5,5","saledetailid=0","","saledetailid"],"insertdata1":["goodsid,name,nosuchcolumn","2,'停车管理费',1","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0})~");
    // This is the state before the failing save is sent, and the save must leave exactly this
    // behind.
    const std::string snapshotAfterFirst = snapshot();
    const Json failed = post("AA_EditBill", bad);
    EXPECT_NE(failed["msg"], "");
    // A tbid in the reply would let the client go on with a receipt that was rolled back.
    EXPECT_FALSE(failed.contains("tbid"));
    EXPECT_EQ(snapshot(), snapshotAfterFirst);
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale WHERE kh_name='测试客户'"), "0");
}

TEST_F(BillMethods, AWaitingBillIsChangedLineByLine)
{
    // Bill 1 (state 0) has lines 1 and 2.
    const std::string body = Ascii("{" + head(1, 2) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"2","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"kh_name='改名客户',totalqty=3,totalamt=310","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":1,"insertdata0":["goodsid,tablecode,name,qty,price,amt","null,'X1','临时项目',1,10,10","saledetailid=0","","saledetailid"],"editcnt0":1,"editdata0":["goodsid=2,tablecode='CP00002',name='停车管理费',qty=2,price=150,amt=300","saledetailid=2","saledetailid=0","saledetailid=2"],"delcnt0":1,"deldata0":["saledetailid=1"]})~");
    const Json r = post("AA_EditBill", body);
    ASSERT_EQ(r["msg"], "");
    EXPECT_EQ(r["tbid"], 1);
    // The new total fits the lines that remain: 300 for the edited line and 10 for the added one.
    EXPECT_EQ(scalar("SELECT kh_name || '/' || totalamt FROM ss_sale WHERE saleid=1"), "改名客户/310");
    EXPECT_EQ(scalar("SELECT group_concat(name || ':' || qty, ',') FROM (SELECT * FROM ss_saledetail WHERE saleid=1 ORDER BY saledetailid)"),
              "停车管理费:2,临时项目:1");
    // A line without a product sends the bare word null, which must arrive as a real NULL and not
    // as text or 0.
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_saledetail WHERE saleid=1 AND goodsid IS NULL"), "1");
}

TEST_F(BillMethods, ASaveDeletesNoLineOfAnotherReceipt)
{
    // Bill 1 (waiting) owns lines 1 and 2; the others belong to other receipts
    // in every state.
    struct Case
    {
        const char *what;
        std::string line;
        bool alongsideItsOwn; // together with a delete of its own line 1 and a header change
    };
    // The lines are looked up instead of written as fixed numbers, one for each state a receipt
    // can be in.
    const std::string ofWaiting = scalar("SELECT min(saledetailid) FROM ss_saledetail WHERE saleid=2");
    const std::string ofAudited = scalar("SELECT min(saledetailid) FROM ss_saledetail WHERE saleid=4");
    // Here the receipt is found by its state 2 and not by its id, so the case stays right if the
    // void receipt has another number.
    const std::string ofVoid =
        scalar("SELECT min(d.saledetailid) FROM ss_saledetail d JOIN ss_sale s ON s.saleid=d.saleid WHERE s.billstate=2");
    for (const std::string &line : {ofWaiting, ofAudited, ofVoid})
        ASSERT_NE(line, "<none>");
    const Case cases[] = {
        {"a line of a waiting receipt", ofWaiting, false},
        {"a line of an audited receipt", ofAudited, false},
        {"a line of a void receipt", ofVoid, false},
        {"a line of a waiting receipt beside its own", ofWaiting, true},
        {"a line of an audited receipt beside its own", ofAudited, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string deletes = c.alongsideItsOwn
                                        ? R"~("delcnt0":2,"deldata0":["saledetailid=1"],"deldata1":["saledetailid=)~" +
                                              c.line + R"~("])~"
                                        : R"~("delcnt0":1,"deldata0":["saledetailid=)~" + c.line + R"~("])~";
        const std::string body = Ascii("{" + head(1, 2) +
            R"~(,"modalflag":"1","billflag":"0","updateflag":"2","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"m_remark='改'","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,)~" +
            deletes + "}");
        const std::string before = snapshot();
        EXPECT_EQ(post("AA_EditBill", body)["msg"], "明细行不属于当前记录，不能删除：saledetailid=" + c.line);
        EXPECT_EQ(snapshot(), before);
    }
    // A line already gone is no error: the save reaches the wanted state.
    const std::string gone = Ascii("{" + head(1, 2) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"2","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"m_remark='改'","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":2,"deldata0":["saledetailid=1"],"deldata1":["saledetailid=99999"]})~");
    EXPECT_EQ(post("AA_EditBill", gone)["msg"], "");
    EXPECT_EQ(scalar("SELECT group_concat(saledetailid) FROM ss_saledetail WHERE saleid=1"), "2");
    EXPECT_EQ(scalar("SELECT m_remark FROM ss_sale WHERE saleid=1"), "改");
}

TEST_F(BillMethods, OnlyAWaitingBillCanBeChanged)
{
    // One snapshot serves all the attempts of this test, since none of them may change anything.
    const std::string before = snapshot();
    // Bill 4 is audited, bill 7 voided.
    for (int id : {4, 7}) {
        const std::string body = Ascii("{" + head(1, 2) +
            R"~(,"modalflag":"1","billflag":"0","updateflag":"2","tbid":)~" + std::to_string(id) +
            R"~(,"masterpk":"saleid","masterfldname":"","masterfldcontent":"kh_name='x'","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~");
        // Both states get the same message, although the request asks for nothing more than a new
        // customer name.
        EXPECT_EQ(post("AA_EditBill", body)["msg"], "该单据已审核或已作废，不能修改！") << id;
    }
    // A line of another bill cannot be reached through bill 1.
    const std::string other = Ascii("{" + head(1, 2) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"0","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":1,"editdata0":["qty=99","saledetailid=3","saledetailid=0","saledetailid=3"],"delcnt0":0})~");
    EXPECT_NE(post("AA_EditBill", other)["msg"], "");
    // The server sets the state, not the client.
    const std::string state = Ascii("{" + head(1, 2) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"2","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"billstate=1","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~");
    // Receipt 1 is waiting and may be changed, but setting billstate in the header text would
    // audit it past the right that passflag is checked against.
    EXPECT_NE(post("AA_EditBill", state)["msg"], "");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BillMethods, TheReceiptRightsAreCheckedForTheOperatorOfTheRequest)
{
    // The common start of the refusals; each check adds the name of the right that is missing.
    const std::string refusal = "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收据开单中添加【";
    // A plain change of the remark by operator 2. The other requests of this test are mostly made
    // from it by replacing a few characters, so they differ in exactly one point.
    const std::string change = Ascii("{" + head(1, 2) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"2","tbid":1,"masterpk":"saleid","masterfldname":"","masterfldcontent":"m_remark='x'","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~");
    std::string audit = change;
    // 12 is the length of the text being replaced. If the text were not found, replace would throw
    // and the test would fail, so a changed body cannot slip through unaltered.
    audit.replace(audit.find("\"passflag\":0"), 12, "\"passflag\":1");
    const std::string before = snapshot();
    // 张三 may issue and change receipts but not audit them.
    EXPECT_EQ(post("AA_EditBill", newBillBody("", 1, "1,'CP00001','物业管理费',2,2.5,5"))["msg"],
              refusal + "审核】权限！");
    EXPECT_EQ(post("AA_EditBill", audit)["msg"], refusal + "审核】权限！");
    EXPECT_EQ(snapshot(), before);
    // Without 0101303 no new receipt, without 0101304 no change, whatever the client checked.
    m_server->database().account(1).exec(
        "DELETE FROM xt_authoritydetail WHERE staffid=2 AND tablecode IN ('0101303','0101304')");
    // Taking the rights away changes the database itself, so the earlier snapshot can no longer
    // serve for comparison.
    const std::string withoutRights = snapshot();
    EXPECT_EQ(post("AA_EditBill", newBillBody("", 0, "1,'CP00001','物业管理费',2,2.5,5"))["msg"],
              refusal + "新增】权限！");
    // This is the unaltered request. Before the rights were removed, the same body with passflag 1
    // failed on the audit right instead, so the right to change had been accepted then.
    EXPECT_EQ(post("AA_EditBill", change)["msg"], refusal + "修改】权限！");
    EXPECT_EQ(snapshot(), withoutRights);
    // The administrator holds every right.
    std::string admin = audit;
    // The operator is read from the request itself, so changing this one number is enough to turn
    // the refused audit into an accepted one.
    admin.replace(admin.find("\"opid\":2"), 8, "\"opid\":1");
    EXPECT_EQ(post("AA_EditBill", admin)["msg"], "");
    // Both parts of the request took effect in one save: the receipt is audited and its remark is
    // changed.
    EXPECT_EQ(scalar("SELECT billstate || '/' || m_remark FROM ss_sale WHERE saleid=1"), "1/x");
    // A line is edited whole, its receipt's id included; it cannot be moved to another receipt.
    const std::string keep = Ascii("{" + head(1, 1) +
        R"~(,"modalflag":"1","billflag":"0","updateflag":"0","tbid":2,"masterpk":"saleid","masterfldname":"","masterfldcontent":"","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":1,"editdata0":["saleid=2,qty=7","saledetailid=3","saledetailid=0","saledetailid=3"],"delcnt0":0})~");
    // Naming saleid in a line edit is accepted as long as it equals the receipt being saved, here
    // 2.
    EXPECT_EQ(post("AA_EditBill", keep)["msg"], "");
    EXPECT_EQ(scalar("SELECT saleid || '/' || qty FROM ss_saledetail WHERE saledetailid=3"), "2/7");
    std::string move = keep;
    // Replaces the first match of the text, which is the one in the line edit; the request still
    // names receipt 2 as its own.
    move.replace(move.find("saleid=2,"), 9, "saleid=1,");
    // The value decides here, not the column: the same field passed a moment ago with the
    // receipt's own id.
    EXPECT_EQ(post("AA_EditBill", move)["msg"], "明细不能修改字段saleid");
    EXPECT_EQ(scalar("SELECT saleid FROM ss_saledetail WHERE saledetailid=3"), "2");
    // Another kind of master/detail save is not taken for a receipt.
    std::string other = change;
    other.replace(other.find("\"modalflag\":\"1\""), 15, "\"modalflag\":\"7\"");
    // Operator 2 has lost the right to change receipts by now, yet the answer speaks of the kind
    // of document. An unknown kind must not run into the receipt rules.
    EXPECT_EQ(post("AA_EditBill", other)["msg"], "不支持的单据类型！");
}

TEST_F(BillMethods, TheReceiptWindowsReadsGiveColumnsWithoutRows)
{
    // Each condition is written so that no row can match, for example useflag=1 and useflag=0
    // together. A new receipt window uses such reads to learn the columns, so the server must not
    // answer them with nothing at all.
    const struct
    {
        const char *table;
        const char *fields;
        const char *sort;
        const char *condition;
        const char *column;
    } reads[] = {
        {"ss_saledetail a", "*", "saledetailid asc", "saleid=0", "amt"},
        {"v_ss_sale a", "*", "saleid asc", "saleid=0", "by_companyname"},
        {"aa_userdef a", "name", "defaultflag desc,name asc", "useflag=0 and typeflag=9", "name"},
        {"aa_remark a", "name", "defaultflag desc,name asc", "useflag=0 and typeflag=9", "name"},
        {"aa_chargemodal a", "name,chargemodalid", "defaultflag desc,name asc", "useflag=1 and useflag=0 ",
         "chargemodalid"},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.table);
        const Json reply = post("AA_GetPackData",
                                Ascii("{" + head(1, 2) + R"~(,"flag":0,"tablename":")~" + r.table +
                                      R"~(","fldname":")~" + r.fields + R"~(","sort":")~" + r.sort + R"~(","curpage":1,"condition":")~" +
                                      r.condition + "\"}"));
        // On failure the whole reply is printed, as its msg tells why the read was refused.
        ASSERT_TRUE(reply.contains("datacontent")) << reply.dump();
        const Rows rows = rowsOf(reply["datacontent"].get<std::string>());
        EXPECT_TRUE(rows.rows.empty());
        // A column that is found has an index of 0 or more. One column per table is enough to see
        // that the names came along without rows.
        EXPECT_GE(rows.column(r.column), 0);
    }
}

TEST_F(BillMethods, BillOperationsFollowTheStates)
{
    // Sends one operation as operator 1 and returns the message. proflag picks the operation: 0
    // audits, 1 takes the audit back, 2 voids, 3 takes the voiding back, 4 deletes.
    auto op = [this](int proflag, int billflag, int id) {
        return post("AA_YesNoDelBill", "{" + head(1, 1) + R"(,"modalflag":0,"proflag":)" + std::to_string(proflag) +
                                           R"(,"billflag":)" + std::to_string(billflag) + R"(,"tbid":)" +
                                           std::to_string(id) + "}")["msg"]
            .get<std::string>();
    };
    struct Case
    {
        int proflag, billflag, id;
        std::string msg;
        std::string stateAfter;
    };
    // The order matters, as each step starts from the state the one before it left. Receipt 1 goes
    // from 0 to 1 and back to 0, with each step tried twice. Receipt 4 starts audited, is voided,
    // and comes back as waiting (0), not as audited. Receipt 5 stays audited throughout, and
    // receipt 2 is deleted and then no longer found.
    const std::vector<Case> cases = {
        {0, 0, 1, "", "1"},
        {0, 0, 1, "该单据不是待审核状态，不能审核！", "1"},
        {1, 0, 1, "", "0"},
        {1, 0, 1, "该单据不是已审核状态，不能反审核！", "0"},
        {2, -100, 4, "", "2"},
        {2, -100, 4, "该单据已作废，不能重复作废！", "2"},
        {3, -100, 4, "", "0"},
        {3, -100, 5, "该单据未作废，不能反作废！", "1"},
        {4, 0, 5, "只有待审核的单据才能删除！", "1"},
        {4, 0, 2, "", "<none>"},
        {4, 0, 2, "单据不存在或已被删除！", "<none>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(op(c.proflag, c.billflag, c.id), c.msg) << c.proflag << " on " << c.id;
        EXPECT_EQ(scalar("SELECT billstate FROM ss_sale WHERE saleid=" + std::to_string(c.id)), c.stateAfter);
    }
    // Deleting a receipt must take its lines with it, or they would stay behind without an owner.
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_saledetail WHERE saleid=2"), "0");
    // Receipt 1 was audited once with success and once refused. Exactly one entry means that the
    // refused attempt was not logged as done.
    EXPECT_EQ(scalar("SELECT count(*) FROM v_xt_log WHERE billid=1 AND logflag=2 AND opcontent='审核'"), "1");
}

// Builds one request that edits two tables, a switch in xt_accountset and the numbering rule in
// xt_billconfig. modalflag 100 sets it apart from a receipt, and there is no master row, so
// masterpk and the master fields are empty.
std::string settingsBody(int opid)
{
    return Ascii("{" + ServerFixture::head(1, opid) +
        R"~(,"modalflag":"100","billflag":"0","updateflag":"0","tbid":"0","masterpk":"","masterfldname":"","masterfldcontent":"","passflag":"0","tbcnt":"2","picfilecnt":"0","billid":"","detailtbname0":"xt_accountset","insertcnt0":0,"editcnt0":1,"editdata0":["cfgkey='amtminus',cfgvalues='1',name='允许负数金额',remark='1---是   0---否',typeflag=0","accountsetid=5","accountsetid=0","accountsetid=5"],"delcnt0":0,"detailtbname1":"xt_billconfig","insertcnt1":0,"editcnt1":1,"editdata1":["billtype='收款收据',billmark='SJ',codetype='年月',separator='',startno='001',dateseparator=0,notype=0,departmentlimit=0,example='SJ202309001'","billconfigid=1","billconfigid=0","billconfigid=1"],"delcnt1":0})~");
}

TEST_F(BillMethods, SystemSettingsAreSavedByAnAdministratorInOneRequest)
{
    const std::string before = snapshot();
    // Operator 2 is refused before the administrator sends the same body, so the snapshot still
    // shows the old settings.
    EXPECT_EQ(post("AA_EditBill", settingsBody(2))["msg"],
              "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(post("AA_EditBill", settingsBody(1))["msg"], "");
    EXPECT_EQ(scalar("SELECT cfgvalues FROM xt_accountset WHERE accountsetid=5"), "1");
    // The new rule numbers the next receipt.
    const Json r = post("AA_EditBill", Ascii("{" + head(1, 2) + R"~(,"modalflag":"1","billflag":"1","updateflag":"1","tbid":0,"masterpk":"saleid","masterfldname":"billsource,billdate,op_name,billtype,kh_name,totalqty,totalamt","masterfldcontent":"0,'2023-09-01','张三',1,'散客',1,9","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~"));
    // A receipt without any lines is accepted, which keeps this request short: just its number
    // matters here.
    ASSERT_EQ(r["msg"], "");
    // The rule now numbers by year and month, so the day is cut off: 20230901 gives 202309.
    const std::string yyyymm = compactToday().substr(0, 6);
    // The new mark SJ, no separator, the month and the start number 001 join to, for example,
    // SJ202309001. The count starts afresh, whatever numbers the old rule had given.
    EXPECT_EQ(scalar("SELECT billcode FROM ss_sale WHERE saleid=" + std::to_string(r["tbid"].get<long long>())),
              "SJ" + yyyymm + "001");
}

TEST_F(BillMethods, ATemplateIsSavedWithItsLines)
{
    const std::string body = Ascii("{" + head(1, 1) +
        R"~(,"updateflag":"0","tbcnt":1,"tbname":"aa_chargemodal","fldname":"","fldcontent":"name='物业费模板'","condition":"","repeat":"产品模板","tbid":"chargemodalid","checkid":"","checkfld":"","m_tbid":1,"billflag":"0","billid":"0","referbillid":"0","detailtbname0":"aa_chargemodaldetail","insertcnt0":1,"insertdata0":["goodsid,tablecode,name,qty,price,amt","3,'CP00003','水费',10,3.2,32","chargemodaldetailid=0","","chargemodaldetailid"],"editcnt0":0,"delcnt0":1,"deldata0":["chargemodaldetailid=1"]})~");
    // In this method tbid holds the name of the key column and m_tbid the id of the row, unlike
    // AA_EditBill, where tbid is the id itself.
    const Json r = post("AA_EditMulit", body);
    ASSERT_EQ(r["msg"], "");
    EXPECT_EQ(r["tbid"], 1);
    EXPECT_EQ(scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM aa_chargemodaldetail WHERE chargemodalid=1 ORDER BY chargemodaldetailid)"),
              "停车管理费,水费");
}

TEST_F(BillMethods, StaffWithRightsAndTheRightsRule)
{
    // A new staff member with one right, numbered by the server (billid "3").
    const std::string insert = Ascii("{" + head(1, 1) +
        R"~(,"updateflag":"1","tbcnt":1,"tbname":"aa_staff","fldname":"name,namecode,departmentid,useflag,loginflag_p,loginflag_m,gly_flag,zg_flag,kj_flag,sk_flag,ywy_flag,startdate,updatetime,updateopid,tablecode","fldcontent":"'钱七','QQ',2,0,1,0,0,0,0,0,1,'2023-09-01','2023-09-01 10:00:00',1","condition":"tablecode=''","repeat":"员工编号","tbid":"staffid","checkid":"","checkfld":"","m_tbid":0,"billflag":1,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":1,"insertdata0":["tablecode","'0101302'","authoritydetailid=0","","authoritydetailid"],"editcnt0":0,"delcnt0":0})~");
    // The column list ends with tablecode, but the values stop one short of it: the server has to
    // supply the staff number itself.
    const Json r = post("AA_EditMulit", insert);
    ASSERT_EQ(r["msg"], "");
    const std::string id = std::to_string(r["tbid"].get<long long>());
    // The number continues the existing series, so the starting data must end at YG0005 for this
    // to hold.
    EXPECT_EQ(scalar("SELECT tablecode FROM aa_staff WHERE staffid=" + id), "YG0006");
    // The right was sent without a staff id, because there was none yet. The server has to link it
    // to the row it has just created.
    EXPECT_EQ(scalar("SELECT group_concat(tablecode) FROM xt_authoritydetail WHERE staffid=" + id), "0101302");
    // 张三 may not grant rights, not even to himself.
    const std::string before = snapshot();
    // Operator 2 tries to add a right to his own staff row. The header fields are empty, so the
    // request consists of nothing but the grant.
    const std::string grant = Ascii("{" + head(1, 2) +
        R"~(,"updateflag":"0","tbcnt":1,"tbname":"aa_staff","fldname":"","fldcontent":"","condition":"staffid=2","repeat":"员工编号","tbid":"staffid","checkid":"staffid=2","checkfld":"staffid<0","m_tbid":2,"billflag":0,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":1,"insertdata0":["tablecode","'0102403'","authoritydetailid=0","","authoritydetailid"],"editcnt0":0,"delcnt0":0})~");
    EXPECT_NE(post("AA_EditMulit", grant)["msg"], "");
    // Neither the staff row nor the rights may differ after the refusal.
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace servertest
