// What the server answers to whom: every method with no session, with a body
// naming someone else, and with the session of an operator without and with
// the right it needs; the ordinary operator's attempts at more than his
// rights; the wrong-password delays.

#include "ServerFixture.h"

#include "Access.h"
#include "PasswordChangeOnly.h"
#include "Passwords.h"

#include <functional>
#include <set>

namespace servertest {
namespace {

using server::Access;

// 赵六 (5): a plain operator with no rights, allowed to log in for these tests.
constexpr int kPlain = 5;

// Adds operator 5 to what ServerFixture prepares, with a password but no granted rights, so a test
// decides itself what he may do by calling grant. The number 5 is written out in the SQL here and
// in the tests below, so a change of kPlain has to be carried into those statements as well.
class ServerRights : public ServerFixture
{
protected:
    // Runs before each test, so operator 5 starts from the same state whatever an earlier test
    // granted or changed. The base set-up has to come first, since the two statements work on the
    // data it prepares.
    void SetUp() override
    {
        ServerFixture::SetUp();
        // An UPDATE, not an INSERT: staff row 5 must already exist, and without it this would
        // change nothing and raise no error.
        execute("UPDATE aa_staff SET loginflag_p = 1 WHERE staffid = 5");
        // The server compares hashes, so the hash of pw5 is stored and not the word itself. The
        // same word stands in the log-in and password rows of Cases and must be kept equal to this
        // one.
        execute("INSERT INTO xt_password (staffid, pwdhash) VALUES (5, '" + server::Passwords::hash("pw5") + "')");
    }
    // Writes the right straight into the table, past the server's own checks, so a test can hand
    // out a right without an administrator's request. The code goes into the SQL as it is and must
    // not contain a quote. Nothing here takes the right back; a test that needs it gone deletes
    // the row itself.
    void grant(int staffId, const std::string &code)
    {
        execute("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (" + std::to_string(staffId) + ", '" +
                code + "')");
    }
};

// Builds the body for both uses of XT_LoginUser. The status goes in unquoted, so the caller picks
// its JSON type: 1 gives a number for a log-in, while "\"-1\"" gives a string for the log-out
// notice.
std::string loginBody(const std::string &status, int oldop, int newop, const std::string &pwd)
{
    // The password is not escaped for JSON, so one with a quote or a backslash would spoil the
    // body. The passwords used in these tests have neither.
    return Ascii(R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":)" + status + R"(,"oldopid":)" +
                 std::to_string(oldop) + R"(,"newopid":)" + std::to_string(newop) + R"(,"pwd":")" + pwd +
                 R"(","loginclt":"","loginmachine":""})");
}

// Who may call a method: before a log-in, any logged-in operator, the holder
// of a right code, or an administrator.
enum class Needs { Nothing, Session, Right, Administrator };

// One request together with what it takes to be answered. The body is a function of the operator,
// so the same request can be built once for the plain operator and once for the administrator, and
// a test can send one man's body under another's session.
struct MethodCase
{
    const char *method;
    Needs needs;
    std::string code;                    // with Needs::Right
    std::function<std::string(int)> body; // the body for an operator
    // Defaults to the empty msg of a plain success, so a row names it only when the answer carries
    // a text.
    std::string answered = "";           // the msg of an answered request
};

// The table the tests below walk through. Its order matters, because
// EachMethodAnswersOnlyTheSessionAndRightItNeeds sends the rows one after another to the same
// database: staff member 4 is edited before the row that deletes him, and the log-in with pw5
// comes before the row that changes that password.
std::vector<MethodCase> Cases()
{
    // Leaves the JSON object open: each body that uses h goes on with a comma and its own fields
    // and closes the brace itself. The rows capture h by value because their functions are
    // returned and outlive this local.
    auto h = [](int op) { return "{" + ServerFixture::head(1, op); };
    // A method has several rows where its table or flags decide who may call it. AA_Insert1, for
    // example, needs 0100103 for aa_unit but 0100603 for aa_company, and AA_GetPackData needs a
    // session for the product list but the administrator for the logs.
    return {
        {"AA_LinkSrv", Needs::Nothing, "", [](int) { return std::string(R"({"loginflag":"0","cltpwd":""})"); }},
        {"AA_GetLoginData", Needs::Nothing, "",
         [](int) { return std::string(R"({"loginflag":"0","accountid":1,"opid":0,"loadflag":1,"condition":"a.loginflag_p=1 and  1=1"})"); },
         "ok"},
        {"XT_LoginUser", Needs::Nothing, "", [](int op) { return loginBody("1", op, op, op == 1 ? "admin123" : "pw5"); }},
        {"XT_LoginUser", Needs::Session, "", [](int op) { return loginBody("\"-1\"", op, op, ""); }},
        {"XT_GetUserInfo", Needs::Session, "", [](int) { return std::string(R"({"loginflag":"0"})"); }},
        {"XT_LoginPWD", Needs::Session, "",
         [](int op) {
             // The old password must be the current one, pw5 from SetUp for the plain operator.
             // Both operator ids are the same, which makes this the change of one's own password;
             // any session is enough for that.
             return Ascii(R"({"loginflag":"0","accountid":1,"editflag":2,"oldpwd":")" + std::string(op == 1 ? "admin123" : "pw5") +
                          R"(","newpwd":"neu","oldopid":)" + std::to_string(op) + R"(,"newopid":)" + std::to_string(op) + R"(,"op":"x"})");
         }},
        {"XT_LoginPWD", Needs::Administrator, "",
         [](int op) {
             // With editflag 1 and newopid fixed at 4, this is the reset of another operator's
             // password, with no old one given. That is why the same method needs the
             // administrator here.
             return R"({"loginflag":"0","accountid":1,"editflag":1,"oldpwd":"","newpwd":"","oldopid":)" + std::to_string(op) +
                    R"(,"newopid":4,"op":"x"})";
         }},
        {"AA_GetPackData", Needs::Session, "",
         [h](int op) { return h(op) + R"(,"flag":1,"tablename":"v_aa_goodslist a","fldname":"*","sort":"goodsid asc","curpage":1,"condition":"1=1"})"; }},
        {"AA_GetPackData", Needs::Administrator, "",
         [h](int op) { return h(op) + R"(,"flag":0,"tablename":"v_xt_log a","fldname":"*","sort":"","curpage":1,"condition":""})"; }},
        {"AA_GetPackData", Needs::Administrator, "",
         [h](int op) { return h(op) + R"(,"flag":0,"tablename":"xt_loginlog a","fldname":"*","sort":"","curpage":1,"condition":""})"; }},
        {"AA_Insert1", Needs::Right, "0100103",
         [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_unit","fldname":"name","fldcontent":"'箱'","condition":"name='箱'","repeat":"名称","tbid":"unitid","billflag":0,"billid":0,"referbillid":0})"); }},
        {"AA_Insert1", Needs::Right, "0100603",
         [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_company","fldname":"name,useflag","fldcontent":"'新客户',0","condition":"name='新客户'","repeat":"名称","tbid":"companyid","billflag":0,"billid":0,"referbillid":0})"); }},
        {"AA_Update1", Needs::Right, "0100904",
         [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_goods","fldcontent":"remark='改'","checkid":"goodsid=1","checkfld":"goodsid<0","condition":"goodsid=1"})"); }},
        {"AA_Update1", Needs::Right, "0100304",
         [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_staff","fldcontent":"phone='110'","checkid":"staffid=4","checkfld":"staffid<0","condition":"staffid=4"})"); }},
        {"AA_Update1", Needs::Session, "",
         [h](int op) { return h(op) + R"(,"tbname":"aa_staff","fldcontent":"idlemin=5","checkid":"","checkfld":"","condition":"staffid=)" + std::to_string(op) + "\"}"; }},
        {"AA_Delete1", Needs::Right, "0100105", [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_unit","condition":"name='年'"})"); }},
        {"AA_Delete1", Needs::Right, "0100305", [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_staff","condition":"staffid=4"})"); }},
        {"AA_Delete1", Needs::Administrator, "", [h](int op) { return h(op) + R"(,"tbname":"xt_log","condition":"logid>0"})"; }},
        {"AA_Delete1", Needs::Session, "", [h](int op) { return Ascii(h(op) + R"(,"tbname":"aa_stafflvcfg","condition":"gridname='x'"})"); }},
        {"AA_EditBill", Needs::Right, "0101303",
         [h](int op) {
             // The seven names in masterfldname pair by position with the seven values in
             // masterfldcontent, so totalqty gets 1 and totalamt gets 9. A field added to one list
             // needs its partner in the other. All three detail counts are 0, so no detail lines
             // follow.
             return Ascii(h(op) + R"~(,"modalflag":"1","billflag":"0","updateflag":"1","tbid":0,"masterpk":"saleid","masterfldname":"billsource,billdate,op_name,billtype,kh_name,totalqty,totalamt","masterfldcontent":"0,'2023-09-01','x',0,'散客',1,9","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~");
         }},
        {"AA_EditBill", Needs::Administrator, "",
         [h](int op) {
             // Uses the bill editor on xt_accountset. The master fields are empty and the whole
             // change sits in editdata0, whose four strings belong to the one edit counted by
             // editcnt0: first the assignments, then three conditions on accountsetid.
             return Ascii(h(op) + R"~(,"modalflag":"100","billflag":"0","updateflag":"0","tbid":"0","masterpk":"","masterfldname":"","masterfldcontent":"","passflag":"0","tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"xt_accountset","insertcnt0":0,"editcnt0":1,"editdata0":["cfgkey='amtminus',cfgvalues='1',name='允许负数金额',remark='1---是   0---否',typeflag=0","accountsetid=5","accountsetid=0","accountsetid=5"],"delcnt0":0})~");
         }},
        {"AA_YesNoDelBill", Needs::Right, "0101506",
         [h](int op) { return h(op) + R"(,"modalflag":0,"proflag":0,"billflag":0,"tbid":1})"; }},
        {"AA_YesNoDelBill", Needs::Right, "0101505",
         [h](int op) { return h(op) + R"(,"modalflag":0,"proflag":4,"billflag":0,"tbid":2})"; }},
        {"AA_EditMulit", Needs::Right, "0102503",
         [h](int op) {
             // An edit of record 1: with updateflag 0 the field names stay empty and fldcontent
             // holds an assignment. The next row has updateflag 1, a new record, and gives names
             // and values as two lists.
             return Ascii(h(op) + R"~(,"updateflag":"0","tbcnt":1,"tbname":"aa_chargemodal","fldname":"","fldcontent":"name='物业费模板'","condition":"","repeat":"产品模板","tbid":"chargemodalid","checkid":"","checkfld":"","m_tbid":1,"billflag":"0","billid":"0","referbillid":"0","detailtbname0":"aa_chargemodaldetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~");
         }},
        {"AA_EditMulit", Needs::Right, "0100303",
         [h](int op) {
             // Six field names but five values: the list ends with gly_flag=0 and leaves tablecode
             // without one. The number has to come from the server, otherwise the insert could not
             // succeed.
             return Ascii(h(op) + R"~(,"updateflag":"1","tbcnt":1,"tbname":"aa_staff","fldname":"name,namecode,departmentid,useflag,gly_flag,tablecode","fldcontent":"'钱七','QQ',2,0,0","condition":"tablecode=''","repeat":"员工编号","tbid":"staffid","checkid":"","checkfld":"","m_tbid":0,"billflag":1,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":0,"editcnt0":0,"delcnt0":0})~");
         }},
        {"AA_Tree1", Needs::Right, "0100803",
         [h](int op) { return Ascii(h(op) + R"(,"treeflag":"0","tbname":"aa_goodstype","fldcontent":"'新类','XL',-1","condition":"","keyid":"goodstypeid","parentid":-1,"tbcode":""})"); }},
        {"AA_Tree1", Needs::Right, "0100504",
         [h](int op) { return Ascii(h(op) + R"(,"treeflag":"1","updateflag":"0","tbname":"aa_companytype","fldcontent":"tablecode='0109'","checkfld":"'0109'","keyid":"companytypeid","tbid":2,"parentid":1})"); }},
        {"AA_GetFile", Needs::Session, "", [h](int op) { return h(op) + R"(,"fileflag":"2","fileuid":"ss_receipt_y1.fr3"})"; }},
        {"AA_GetFile", Needs::Administrator, "",
         [h](int op) { return h(op) + R"(,"fileflag":"0","fileuid":"account1_none.db"})"; }, "文件不存在！"},
        {"PR_File", Needs::Right, "0102006",
         [h](int op) {
             // printfile ends in y9 while the AA_GetFile row above asks for a file ending in y1,
             // so saving this style does not touch the one read there.
             return Ascii(h(op) + R"(,"stylename":"样式","defaultname":"有明细收据","mydefinename":"收据","printfile":"ss_receipt_y9.fr3","flag1":"0","flag2":"0","qty":"2","curno":"3","defaultstyle":"0","remark":"","filedata":"eyJmb3JtYXQiOiJyZWNlaXB0LXJlcG9ydCIsInZlcnNpb24iOjEsIm5hbWUiOiJ4IiwiYmFuZHMiOltdfQ==","postop":""})");
         }},
        {"PR_Print", Needs::Session, "",
         [h](int op) { return h(op) + R"(,"flag":0,"flag1":0,"flag2":0,"tbid":1,"condition":""})"; }},
        {"RE_Report", Needs::Session, "",
         [h](int op) { return h(op) + R"(,"modalflag":0,"reportflag":1,"dateflag":0,"startdate":"","enddate":"","condition1":"1=1","condition2":"b.skfs_name","condition3":"b.skfs_name","sort":""})"; }},
        {"XT_ColCfg", Needs::Session, "",
         [h](int op) { return Ascii(h(op) + R"~(,"gridname":"客户目录主项","rowcnt":1,"fldname":"staffid,gridname,m_colno,m_showflag,m_colcaption,m_colwidth","insertdata0":["0,'客户目录主项',1,1,'名称',120"]})~"); }},
        {"XT_ColCopy", Needs::Right, "0102203",
         [h](int op) { return Ascii(h(op) + R"~(,"gridname":"客户目录主项","souid":)~" + std::to_string(op) + R"(,"rowcnt":0})"); }},
        {"XT_RightCopy", Needs::Right, "0102403", [h](int op) { return h(op) + R"(,"souid":2,"rowcnt":0})"; }},
        {"XT_Refresh", Needs::Session, "", [h](int op) { return h(op) + R"(,"refreshflag":1})"; }},
        {"XT_BakMyData", Needs::Right, "0102103", [h](int op) { return Ascii(h(op) + R"(,"op":"x"})"); }},
        {"AA_PostFile", Needs::Right, "0101003",
         [h](int op) {
             // Fifteen names pair with fifteen values, and the first value is the operator
             // himself, which is why the body is cut open to put op in. The third, referbilltype,
             // is 0 here and goes with right 0101003; in the next row it is 1 and the right is
             // 0100403.
             return Ascii(h(op) + R"(,"editflag":0,"fileflag":0,"filedata":"eA==","filename":"{A77AC0DE-0000-4000-8000-000000000001}.txt","fldname":"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":")" +
                          std::to_string(op) + R"(,'2023-09-01 10:00:00',0,1,1,0,0,'a.txt','{A77AC0DE-0000-4000-8000-000000000001}.txt','','.txt','0K','a.txt',0,0","tbid":0})");
         }},
        {"AA_PostFile", Needs::Right, "0100403",
         [h](int op) {
             // The file name ends in 2, against 1 and 3 in the other two upload rows, so the three
             // uploads do not meet under one stored name.
             return Ascii(h(op) + R"(,"editflag":0,"fileflag":0,"filedata":"eA==","filename":"{A77AC0DE-0000-4000-8000-000000000002}.txt","fldname":"opid,opdate,referbilltype,refermasterid,referdetailid,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":")" +
                          std::to_string(op) + R"(,'2023-09-01 10:00:00',1,2,2,0,0,'a.txt','{A77AC0DE-0000-4000-8000-000000000002}.txt','','.txt','0K','a.txt',0,0","tbid":0})");
         }},
        {"AA_InputData", Needs::Right, "0101103",
         [h](int op) { return Ascii(h(op) + R"(,"inflag":0,"fldcnt":2,"rowindex":2,"inputfld":["*产品编号","*产品名称"],"inputdata":["RT1","权限产品"]})"); }},
        {"AA_InputData", Needs::Right, "0100703",
         [h](int op) { return Ascii(h(op) + R"(,"inflag":2,"fldcnt":1,"rowindex":2,"inputfld":["*客户名称"],"inputdata":["权限客户"]})"); }},
        {"AA_InputFile", Needs::Right, "0101203",
         [h](int op) {
             // Unlike the AA_PostFile rows, this one gives no refermasterid or referdetailid. The
             // record is named by the condition in checkcontent instead, and the list is two
             // fields shorter, thirteen names to thirteen values.
             return Ascii(h(op) + R"(,"editflag":"0","fileflag":0,"filedata":"eA==","filename":"{A77AC0DE-0000-4000-8000-000000000003}.txt","fldname":"opid,opdate,referbilltype,defaultflag,bm,username,filename,remark,filetype,filesize,filepath,upstatus,showflag","fldcontent":")" +
                          std::to_string(op) + R"(,'2023-09-01 10:00:00',0,0,0,'a.txt','{A77AC0DE-0000-4000-8000-000000000003}.txt','','.txt','0K','a.txt',0,0","tbid":"0","checkcontent":"name='导入图文'","addflag":1,"checkuser":"导入图文"})");
         }},
        {"AA_GetFile_Thread", Needs::Session, "",
         [h](int op) { return h(op) + R"(,"fileflag":"1","fileuid":"{A77AC0DE-0000-4000-8000-00000000FFFF}.png","getflag":"0","startpos":"0","endpos":"0"})"; }},
        {"PR_Warn", Needs::Session, "", [h](int op) { return h(op) + "}"; }},
        {"XT_Warn", Needs::Session, "", [h](int op) { return h(op) + "}"; }},
    };
}

// Tells a reply without a text msg apart from one whose msg is empty. Success is tested as an
// empty string, so returning an empty string for both would let a malformed reply pass as an
// answer.
std::string MsgOf(const Json &r)
{
    return r.contains("msg") && r["msg"].is_string() ? r["msg"].get<std::string>() : std::string("<no msg>");
}

// Keeps the table complete: a method newly registered with the server fails here until someone
// states in Cases who may call it. The check runs from the registry to the table and not the other
// way round.
TEST_F(ServerRights, EveryMethodIsInTheTableOfRights)
{
    // A set, since a method with several rows counts once.
    std::set<std::string> covered;
    for (const MethodCase &c : Cases())
        covered.insert(c.method);
    for (const std::string &name : m_server->registry().names()) {
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the name begins with ZZ_.
        if (name.rfind("ZZ_", 0) == 0)
            continue; // methods the limit tests register for themselves
        // EXPECT and not ASSERT, so one run lists all the uncovered methods instead of stopping at
        // the first.
        EXPECT_TRUE(covered.count(name)) << name << ": add its rows to the table of rights in ServerRightsTest";
    }
}

// Each case four ways: without a session, with a body naming the
// administrator under the plain operator's session, as the plain operator
// without the right, and as one who holds it (or as the administrator).
TEST_F(ServerRights, EachMethodAnswersOnlyTheSessionAndRightItNeeds)
{
    // One session serves for all the refused requests of the loop; the answered ones ask for
    // theirs separately below.
    const std::string plain = sessionOf(1, kPlain);
    for (const MethodCase &c : Cases()) {
        // Several rows share a method name, so a failure message also shows the start of the body.
        // 120 characters reach far enough to show the flags or table of the row.
        const std::string what = std::string(c.method) + " " + c.body(kPlain).substr(0, 120);
        // Taken again for each case, because an answered request of an earlier row may have
        // changed the database. All refusals of this case are compared with this one state.
        std::string before = snapshot();
        if (c.needs != Needs::Nothing) {
            // An empty token stands for no session. The refusal has to come before any work is
            // done, which the unchanged snapshot shows.
            EXPECT_EQ(msgWith(c.method, c.body(kPlain), ""), Access::loginRefusal()) << what;
            EXPECT_EQ(snapshot(), before) << what;
            // Some bodies name no operator, such as that of XT_GetUserInfo, and read the same for
            // 1 and 5. There is then nobody else to pass oneself off as, and the request would
            // simply be answered.
            if (c.body(1) != c.body(kPlain)) {
                // The body says operator 1 while the session belongs to 5. The session decides,
                // and the mismatch is refused instead of being answered for either of them.
                EXPECT_EQ(msgWith(c.method, c.body(1), plain), Access::sessionRefusal()) << what;
                EXPECT_EQ(snapshot(), before) << what;
            }
        }
        // Rows that need just a session are left out, since the plain operator may already make
        // those requests.
        if (c.needs == Needs::Right || c.needs == Needs::Administrator) {
            const std::string refusal = c.needs == Needs::Right ? Access::refusal(c.code) : Access::administratorRefusal();
            // This holds only while operator 5 has no rights, so the grant must come after it, and
            // the grant of the previous row must have been taken back.
            EXPECT_EQ(msgWith(c.method, c.body(kPlain), plain), refusal) << what;
            EXPECT_EQ(snapshot(), before) << what;
        }
        if (c.needs == Needs::Right)
            grant(kPlain, c.code);
        // Answered: as the plain operator, or as the administrator where only he may.
        const int op = c.needs == Needs::Administrator ? 1 : kPlain;
        // Methods open to all are called without a session even in the answered case, which proves
        // that they do not need one.
        const std::string token = c.needs == Needs::Nothing ? std::string() : sessionOf(1, op);
        const Json r = postWith(c.method, c.body(op), token);
        // Answered need not mean an empty msg. The administrator's AA_GetFile row asks for a
        // backup that does not exist and expects to be told so: the request got as far as looking
        // for the file.
        EXPECT_EQ(MsgOf(r), c.answered) << what;
        // Takes the right back so the next row starts with none. Otherwise a later row could be
        // answered because of an earlier grant, and its refusal would no longer be tested.
        if (c.needs == Needs::Right)
            execute("DELETE FROM xt_authoritydetail WHERE staffid = 5");
    }
}

// The ordinary operator, even holding the staff, customer and product rights,
// gets no further than they reach: each attempt is refused and the database
// stays as it was.
TEST_F(ServerRights, TheOrdinaryOperatorsAttemptsBeyondHisRightsAreRefused)
{
    // These rights open the ordinary staff, product and layout requests of the table above, for
    // instance 0100304 for editing staff. With them in hand, a refusal below comes from what the
    // request tries to do and not from a right he lacks.
    for (const char *code : {"0100303", "0100304", "0100305", "0100605", "0100805", "0100904", "0100905", "0102203"})
        grant(2, code);
    const std::string clerk = sessionOf(1, 2);
    auto h = [] { return "{" + ServerFixture::head(1, 2); };
    // A staff edit aimed at operator 2 himself. The field fldcontent is put last and its string
    // left open, so an attempt appends its assignments and then closes the quote and the brace.
    const std::string staffEdit = R"~(,"updateflag":"2","tbcnt":1,"tbname":"aa_staff","fldname":"","condition":"staffid=2","repeat":"员工编号","tbid":"staffid","checkid":"staffid=2","checkfld":"staffid<0","m_tbid":2,"billflag":0,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":0,"editcnt0":0,"delcnt0":0,"fldcontent":")~";
    struct Attempt
    {
        const char *what;
        const char *method;
        std::string body;
        std::string refusal; // empty: any refusal
    };
    // An exact refusal is given where its wording matters and left empty where being refused is
    // enough. The entry that disables a colleague cuts staffEdit off before its condition and
    // writes the rest again for staff member 4. Messages about customer 1 read his name from the
    // database, so they follow the test data.
    const std::vector<Attempt> attempts = {
        {"makes himself administrator by a new key", "AA_EditMulit", h() + staffEdit + R"(gly_flag=1,staffid=77"})", ""},
        {"makes himself administrator", "AA_EditMulit", h() + staffEdit + R"(gly_flag=1"})", Access::administratorRefusal()},
        {"makes himself administrator (generic)", "AA_Update1",
         h() + R"(,"tbname":"aa_staff","fldcontent":"gly_flag=1","checkid":"","checkfld":"","condition":"staffid=2"})",
         Access::administratorRefusal()},
        {"changes a key", "AA_Update1",
         h() + R"(,"tbname":"aa_staff","fldcontent":"staffid=77","checkid":"","checkfld":"","condition":"staffid=2"})", ""},
        {"changes a product's key", "AA_Update1",
         h() + R"(,"tbname":"aa_goods","fldcontent":"goodsid=99","checkid":"goodsid=1","checkfld":"goodsid<0","condition":"goodsid=1"})", ""},
        {"locks the administrator out", "AA_Update1",
         h() + R"(,"tbname":"aa_staff","fldcontent":"useflag=1","checkid":"","checkfld":"","condition":"staffid=1"})",
         Access::administratorRefusal()},
        {"takes the administrator's log-in", "AA_Update1",
         h() + R"(,"tbname":"aa_staff","fldcontent":"loginflag_p=0","checkid":"","checkfld":"","condition":"staffid=1"})", ""},
        {"disables a colleague", "AA_EditMulit",
         h() + staffEdit.substr(0, staffEdit.find("\"condition\"")) + R"("condition":"staffid=4","repeat":"员工编号","tbid":"staffid","checkid":"staffid=4","checkfld":"staffid<0","m_tbid":4,"billflag":0,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":0,"editcnt0":0,"delcnt0":0,"fldcontent":"useflag=1"})",
         Access::administratorRefusal()},
        {"grants himself rights", "AA_EditMulit",
         h() + R"~(,"updateflag":"0","tbcnt":1,"tbname":"aa_staff","fldname":"","fldcontent":"","condition":"staffid=2","repeat":"员工编号","tbid":"staffid","checkid":"staffid=2","checkfld":"staffid<0","m_tbid":2,"billflag":0,"billid":"3","referbillid":"0","detailtbname0":"xt_authoritydetail","insertcnt0":1,"insertdata0":["tablecode","'0102403'","authoritydetailid=0","","authoritydetailid"],"editcnt0":0,"delcnt0":0})~",
         ""},
        {"deletes the administrator", "AA_Delete1", h() + R"(,"tbname":"aa_staff","condition":"staffid=1"})", ""},
        {"copies layouts onto another operator", "XT_ColCopy",
         h() + R"~(,"gridname":"客户目录主项","souid":2,"rowcnt":1,"insertdata0":["1"]})~", Access::administratorRefusal()},
        {"copies another operator's layouts", "XT_ColCopy",
         h() + R"~(,"gridname":"客户目录主项","souid":1,"rowcnt":1,"insertdata0":["2"]})~", Access::administratorRefusal()},
        {"resets the administrator's password", "XT_LoginPWD",
         R"({"loginflag":"0","accountid":1,"editflag":1,"oldpwd":"","newpwd":"","oldopid":2,"newopid":1,"op":"x"})",
         Access::administratorRefusal()},
        {"reads the system log", "AA_GetPackData",
         h() + R"(,"flag":0,"tablename":"v_xt_log a","fldname":"*","sort":"","curpage":1,"condition":""})",
         Access::administratorRefusal()},
        {"reads the system log as a record's log with more", "AA_GetPackData",
         h() + R"(,"flag":0,"tablename":"v_xt_log","fldname":"*","sort":"logid asc","curpage":1,"condition":"billid=1 and logflag=2 or 1=1"})",
         Access::administratorRefusal()},
        {"reads the log-in log from a sub-query", "AA_GetPackData",
         h() + R"~(,"flag":0,"tablename":"aa_unit","fldname":"*","sort":"","curpage":1,"condition":"(select count(*) from xt_loginlog) > 0"})~",
         ""},
        {"reads the system log from a field's sub-query", "AA_GetPackData",
         h() + R"~(,"flag":0,"tablename":"aa_unit","fldname":"(select max(opcontent) from v_xt_log) as x","sort":"","curpage":1,"condition":""})~",
         ""},
        {"reads the log-in log through a statistic's condition", "RE_Report",
         h() + R"~(,"modalflag":0,"reportflag":1,"dateflag":0,"startdate":"","enddate":"","condition1":"(select count(*) from xt_loginlog) > 0","condition2":"b.skfs_name","condition3":"b.skfs_name","sort":""})~",
         ""},
        {"reads the log-in log", "AA_GetPackData",
         h() + R"(,"flag":0,"tablename":"xt_loginlog","fldname":"*","sort":"","curpage":1,"condition":""})",
         Access::administratorRefusal()},
        {"reads the passwords", "AA_GetPackData",
         h() + R"(,"flag":0,"tablename":"xt_password a","fldname":"*","sort":"","curpage":1,"condition":""})", ""},
        {"deletes a customer with receipts", "AA_Delete1", h() + R"(,"tbname":"aa_company","condition":"companyid=1"})",
         "客户【" + scalar("SELECT name FROM aa_company WHERE companyid=1") + "】已有收据，不能删除！"},
        {"deletes a product with receipts", "AA_Delete1", h() + R"(,"tbname":"aa_goods","condition":"goodsid=1"})",
         "该产品已被收据使用，不能删除！"},
        {"deletes a category in use", "AA_Delete1",
         h() + R"~(,"tbname":"aa_goodstype","condition":"goodstypeid in (select goodstypeid from aa_goods)"})~",
         "该分类下已有产品，不能删除！"},
        {"deletes a staff member who issued receipts", "AA_Delete1",
         h() + R"~(,"tbname":"aa_staff","condition":"staffid in (select opid from ss_sale)"})~", ""},
    };
    for (const Attempt &a : attempts) {
        // A fresh snapshot per attempt, so a change is reported under the attempt that made it and
        // not under all that follow.
        const std::string before = snapshot();
        // The bodies above hold Chinese text as written; Ascii is applied here once for all of
        // them.
        const Json r = postWith(a.method, Ascii(a.body), clerk);
        const std::string msg = MsgOf(r);
        if (a.refusal.empty())
            EXPECT_NE(msg, "") << a.what;
        else
            EXPECT_EQ(msg, a.refusal) << a.what;
        // Many attempts only read, and a read leaves the snapshot as it was. This line is what
        // catches rows handed out next to a refusal.
        EXPECT_FALSE(r.contains("datacontent")) << a.what;
        EXPECT_EQ(snapshot(), before) << a.what;
    }
    // The three flags are joined into one string: gly_flag 1, useflag 0, loginflag_p 1. The
    // attempts tried to turn useflag to 1 and loginflag_p to 0, so success of either would show as
    // 111 or 100.
    EXPECT_EQ(scalar("SELECT gly_flag || useflag || loginflag_p FROM aa_staff WHERE staffid = 1"), "101");
    EXPECT_EQ(scalar("SELECT gly_flag FROM aa_staff WHERE staffid = 2"), "0");
}

// The operation log of one receipt or product is read by the operators of
// the bill query and of the product list, in the record-log dialog's form only.
TEST_F(ServerRights, TheLogOfOneRecordIsOpenToTheBrowseRightOfItsList)
{
    // Three log rows of different kinds. The receipt's and the staff member's both have billid 1,
    // so only logflag keeps them apart, and a reader that ignored it would return both.
    execute("INSERT INTO xt_log (logflag, billid, opdate, opid, opcontent) VALUES (2, 1, '2024-01-01 00:00:00', 1, '收据'), "
            "(1, 3, '2024-01-01 00:00:00', 1, '产品'), (3, 1, '2024-01-01 00:00:00', 1, '员工')");
    // Returns either the refusal or the log texts, each followed by a semicolon, so one comparison
    // covers both outcomes. An empty result gives an empty string, which none of the expectations
    // below accepts.
    auto read = [&](int op, const std::string &condition) {
        const Json r = postWith("AA_GetPackData",
                                "{" + head(1, op) + R"(,"flag":0,"tablename":"v_xt_log","fldname":"*","sort":"logid asc","curpage":1,"condition":")" +
                                    condition + "\"}",
                                sessionOf(1, op));
        if (MsgOf(r) != "")
            return MsgOf(r);
        const Rows rows = rowsOf(r.value("datacontent", ""));
        std::string texts;
        for (size_t i = 0; i < rows.rows.size(); ++i)
            texts += rows.at(i, "opcontent") + ";";
        return texts;
    };
    // Two separate rights: 0101502 opens the log of receipts, logflag 2, and 0100902 that of
    // products, logflag 1.
    for (const char *code : {"0101502", "0100902"})
        grant(kPlain, code);
    EXPECT_EQ(read(kPlain, "billid=1 and logflag=2"), "收据;");
    EXPECT_EQ(read(kPlain, "billid=3 and logflag=1"), "产品;");
    // Another kind of record, or any other condition, stays the administrator's.
    EXPECT_EQ(read(kPlain, "billid=1 and logflag=3"), Access::administratorRefusal());
    // Begins with an allowed condition and widens it with an or. The condition has to match the
    // dialog's form as a whole; a check of its beginning alone would let the staff log through.
    EXPECT_EQ(read(kPlain, "billid=1 and logflag=2 or logflag=3"), Access::administratorRefusal());
    // Withdraws the product right and leaves the receipt right. The same request that was answered
    // above is now refused, and the refusal names the right of that list instead of asking for the
    // administrator.
    execute("DELETE FROM xt_authoritydetail WHERE staffid = 5 AND tablecode = '0100902'");
    EXPECT_EQ(read(kPlain, "billid=3 and logflag=1"), Access::refusal("0100902"));
    EXPECT_EQ(read(1, "billid=1 and logflag=3"), "员工;");
    // The administrator reads the log from a sub-query too; others do not.
    const std::string sub = R"~(,"flag":0,"tablename":"aa_unit","fldname":"(select max(opcontent) from v_xt_log) as x","sort":"","curpage":1,"condition":"unitid=1"})~";
    EXPECT_EQ(msgWith("AA_GetPackData", "{" + head(1, 1) + sub, sessionOf(1, 1)), "");
    // Only the beginning of the message is compared; what follows the colon is left open.
    EXPECT_EQ(msgWith("AA_GetPackData", "{" + head(1, kPlain) + sub, sessionOf(1, kPlain)).rfind("不允许的操作：", 0), 0u);
}

// The administrator holds all rights, so these refusals can come only from the rows that still
// refer to the record. Each message says what stands in the way, such as receipts, products,
// customers or staff.
TEST_F(ServerRights, RowsOthersReferToAreNotDeletedEvenByTheAdministrator)
{
    const std::string admin = sessionOf(1, 1);
    // The pairs hold only the middle of a body; the loop adds the head and the braces. Rows with a
    // sub-query need the ~ delimiter, because their text contains a closing bracket followed by a
    // quote, which would end a plain raw string too early.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"("tbname":"aa_company","condition":"companyid=1")",
         "客户【" + scalar("SELECT name FROM aa_company WHERE companyid=1") + "】已有收据，不能删除！"},
        {R"("tbname":"aa_goods","condition":"goodsid=2")", "该产品已被收据使用，不能删除！"},
        {R"~("tbname":"aa_goodstype","condition":"goodstypeid in (select goodstypeid from aa_goods)")~", "该分类下已有产品，不能删除！"},
        {R"~("tbname":"aa_companytype","condition":"companytypeid in (select companytypeid from aa_company)")~", "该分类下已有客户，不能删除！"},
        {R"("tbname":"aa_department","condition":"departmentid=2")", "该部门下已有员工，不能删除！"},
        {R"("tbname":"aa_staff","condition":"staffid=2")", "该员工已开具收据，不能删除！"},
    };
    for (const auto &[body, message] : refused) {
        const std::string before = snapshot();
        // Compares the exact text, so a refusal for another reason, such as a condition the server
        // does not accept, does not count as protection of the row.
        EXPECT_EQ(msgWith("AA_Delete1", "{" + head(1, 1) + "," + body + "}", admin), message) << body;
        EXPECT_EQ(snapshot(), before) << body;
    }
    // A row nobody refers to goes.
    EXPECT_EQ(msgWith("AA_Delete1", "{" + head(1, 1) + R"(,"tbname":"aa_company","condition":"companyid not in (select companyid from ss_sale where companyid is not null) and companyid=30"})", admin), "");
    // The sub-query in the request above leaves out null customers on purpose: in SQL, NOT IN over
    // a list that contains a null is never true, so the delete would match nothing and customer 30
    // would stay.
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_company WHERE companyid = 30"), "0");
}

// Follows two attachments of the same record through listing and download, first without and then
// with right 0102302. The open one is there to show that the refusal concerns the confidential
// file and not attachments as such.
TEST_F(ServerRights, ConfidentialAttachmentsOnlyForHoldersOfTheirRight)
{
    // Stored names have the store's own form: a braced GUID and an extension.
    const std::string secret = "{5EC2E700-0000-4000-8000-000000000901}", open = "{0BE70000-0000-4000-8000-000000000902}";
    // Both belong to record 10 and differ in bm and showflag: -1 and 0 for the confidential file,
    // 0 and 1 for the open one.
    execute("INSERT INTO aa_picfile (picfileid, referbilltype, refermasterid, bm, username, filename, filetype, showflag) "
            "VALUES (901, 0, 10, -1, '合同.pdf', '" + secret + ".pdf', '.pdf', 0), "
            "(902, 0, 10, 0, '照片.jpg', '" + open + ".jpg', '.jpg', 1)");
    // One session is used before and after the grant. The second half therefore also shows that a
    // new right counts at the next request, without logging in again.
    const std::string token = sessionOf(1, kPlain);
    // Gives the ids and the reported total as one string, such as "902 /1". The total is part of
    // it because a count of 2 beside a single row would reveal that a hidden attachment exists.
    auto listed = [&](const char *table) {
        const Json r = postWith("AA_GetPackData",
                                "{" + head(1, kPlain) + R"(,"flag":1,"tablename":")" + table +
                                    R"(","fldname":"*","sort":"picfileid asc","curpage":1,"condition":"refermasterid=10"})",
                                token);
        const Rows rows = rowsOf(r.value("datacontent", ""));
        std::string ids;
        for (size_t i = 0; i < rows.rows.size(); ++i)
            ids += rows.at(i, "picfileid") + " ";
        return ids + "/" + std::to_string(r.value("datacount", -1));
    };
    // Returns just the msg: empty when the file is handed out, the refusal otherwise.
    auto download = [&](const std::string &uid) {
        return msgWith("AA_GetFile", "{" + head(1, kPlain) + R"(,"fileflag":"1","fileuid":")" + uid + "\"}", token);
    };
    const std::string refusal = Access::refusal("0102302");
    EXPECT_EQ(listed("aa_picfile a"), "902 /1");
    // The view is asked as well as the table, since the hidden row must not appear by either way.
    EXPECT_EQ(listed("v_aa_picfilelist"), "902 /1");
    EXPECT_EQ(download(secret + ".pdf"), refusal);
    // The same stored name with l_ in front. The check has to see through the prefix, or the file
    // could be fetched under its second name.
    EXPECT_EQ(download("l_" + secret + ".pdf"), refusal);
    EXPECT_EQ(download(open + ".jpg"), "");
    grant(kPlain, "0102302");
    // With the right, both rows appear in order of id and the total rises to 2.
    EXPECT_EQ(listed("aa_picfile a"), "901 902 /2");
    EXPECT_EQ(download(secret + ".pdf"), "");
}

TEST_F(ServerRights, WrongPasswordsRefuseTheNextAttemptsAtOnceUntilTheirDelayHasPassed)
{
    using namespace std::chrono_literals;
    // A reference to the throttle the server itself uses, so the clock set here also governs the
    // log-ins sent as requests.
    server::LoginThrottle &throttle = m_server->sessions().throttle();
    auto now = std::chrono::steady_clock::now();
    // The clock returns the local variable, captured by reference. Time stands still until a line
    // below adds to it, so the delays are tested to the second without any waiting.
    throttle.setClock([&now] { return now; });
    // Joins result and message with a space, so a successful log-in, whose msg is empty, reads "0
    // " with the space at the end.
    auto attempt = [&](int op, const std::string &pwd) {
        const Json r = postWith("XT_LoginUser", loginBody("1", op, op, pwd), "");
        return r.value("myresult", "") + " " + r.value("msg", "");
    };
    const std::string wrong = "2 操作员或密码错误，请重新输入！";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(attempt(2, "wrong"), wrong);
    // Two mistakes are free; the third starts a delay of 1 s, inside which
    // even the right password is refused unchecked, at once.
    EXPECT_EQ(attempt(2, "123456"), "2 密码错误次数过多，请1秒后再试！");
    // Exactly the length of the delay: the attempt that follows is checked again, so the limit
    // itself already counts as passed.
    now += 1s;
    EXPECT_EQ(attempt(2, "wrong"), wrong); // the fourth: 2 s
    now += 1s;
    // One of the two seconds is over, and the message names the one that is left and not the whole
    // delay. This refusal does not lengthen the wait, as the next step shows.
    EXPECT_EQ(attempt(2, "123456"), "2 密码错误次数过多，请1秒后再试！");
    // Two seconds since the fourth mistake, so the right password is checked and accepted.
    now += 1s;
    EXPECT_EQ(attempt(2, "123456"), "0 ");
    // The success started again from nothing.
    EXPECT_EQ(attempt(2, "wrong"), wrong);
    // Had the count gone on after the success, the mistake just before would have been the fifth
    // and this log-in would be held up. Counted anew, it is the first and free.
    EXPECT_EQ(attempt(2, "123456"), "0 ");
    // Another operator's mistakes do not slow this one.
    for (int i = 0; i < 4; ++i)
        attempt(1, "wrong");
    // The loop gives operator 1 three checked mistakes and a fourth attempt refused by the delay,
    // all while the clock stands still. Operator 2 logs in at that same moment.
    EXPECT_EQ(attempt(2, "123456"), "0 ");
    // Only checked attempts are failures of the log: 3 + 1 + 1 for 张三, 3 for 管理员.
    EXPECT_EQ(scalar("SELECT count(*) FROM xt_log WHERE opcontent LIKE '登录失败%'"), "8");
    // Looks at the far end of the scale: even 40 mistakes in a row give a bounded delay, so an
    // operator is slowed down but not shut out for good.
    EXPECT_EQ(server::LoginThrottle::delayAfter(40).count(), 30000);
}

// Checks the other half of what a delay is tied to: the same operator from two addresses. It first
// goes through log-in requests and then asks the throttle directly about attempts that overlap.
TEST_F(ServerRights, TheDelayOfWrongPasswordsHoldsForOneAddressOnly)
{
    server::LoginThrottle &throttle = m_server->sessions().throttle();
    auto now = std::chrono::steady_clock::now();
    throttle.setClock([&now] { return now; });
    auto attempt = [&](const std::string &address, const std::string &pwd) {
        // Calls the server's handle directly, because the address of the caller is an argument
        // there.
        const std::string reply =
            m_server->handle("XT_LoginUser", loginBody("1", 1, 1, pwd), std::string(), -1, address);
        // The reply arrives as text, with the answer as the first element of its result array.
        const Json r = Json::parse(reply)["result"][0];
        return r.value("myresult", "");
    };
    // The clock does not move, so the third mistake starts the delay and the rest fall inside it.
    // The log-in that follows finds it still running.
    for (int i = 0; i < 6; ++i)
        attempt("192.0.2.7", "wrong");
    // The password is right, so result 2 can come only from the delay.
    EXPECT_EQ(attempt("192.0.2.7", "admin123"), "2");
    // The administrator at his own address logs in at once.
    EXPECT_EQ(attempt("192.0.2.8", "admin123"), "0");
    // An attempt being checked holds the turn of its operator and address.
    server::LoginThrottle::Attempt first = throttle.begin({1, 2, "192.0.2.9"});
    // ASSERT, because the lines below have a meaning only if this attempt really holds the turn.
    ASSERT_TRUE(first.admitted());
    // Refused without a single mistake on record for operator 2: the first attempt is still open.
    // This stops several guesses sent at the same moment from all being checked before the first
    // failure is counted.
    EXPECT_FALSE(throttle.begin({1, 2, "192.0.2.9"}).admitted());
    EXPECT_TRUE(throttle.begin({1, 2, "192.0.2.10"}).admitted());
    // Closes the attempt and gives up the turn, so the same operator and address are admitted
    // again on the next line.
    first.succeeded();
    EXPECT_TRUE(throttle.begin({1, 2, "192.0.2.9"}).admitted());
}

// A different answer for an unknown number, a barred operator or one without a password would tell
// a stranger which operators exist. All four cases must therefore give the same reply.
TEST_F(ServerRights, AnUnknownOperatorAndAWrongPasswordAreAnsweredAlike)
{
    const std::vector<std::pair<int, std::string>> attempts = {
        {2, "wrong"},   // a wrong password
        {99, "123456"}, // nobody
        {3, ""},        // 李四 may not log in
        {4, ""},        // 王五 has no password at all
    };
    // The reply of an ordinary wrong password is the pattern for the others. Operator 2 fails only
    // twice in this test, which stays within the free mistakes, so no delay message gets in
    // between.
    const Json first = postWith("XT_LoginUser", loginBody("1", 2, 2, "wrong"), "");
    // Makes sure the pattern is a refusal; otherwise the comparisons below could agree on
    // something else.
    EXPECT_EQ(first.value("myresult", ""), "2");
    for (const auto &[op, pwd] : attempts) {
        const Json r = postWith("XT_LoginUser", loginBody("1", op, op, pwd), "");
        // Compares the whole JSON reply, not just the msg, since any other field that differed
        // would give the case away too.
        EXPECT_EQ(r, first) << op;
    }
}

// A session logged in with an empty password (a reset one) is refused every
// method of the table but the log-out notice and the change of its own
// password, whatever rights its operator holds, and nothing changes. (The
// change and the log-out: SessionMethods.AResetPasswordLogsInOnlyToSetANewOne.)
TEST_F(ServerRights, AnEmptyPasswordsSessionIsRefusedEveryMethodButItsPasswordChange)
{
    // Replaces the hash stored by SetUp with that of an empty password, the state after a reset.
    execute("UPDATE xt_password SET pwdhash = '" + server::Passwords::hash("") + "' WHERE staffid = 5");
    // Grants the rights of the whole table in advance, so that no refusal below can be put down to
    // a right he lacks.
    for (const MethodCase &c : Cases())
        if (c.needs == Needs::Right)
            grant(kPlain, c.code);
    const Json login = postWith("XT_LoginUser", loginBody("1", kPlain, kPlain, ""), "");
    // ASSERT, since without a log-in there is no token and the loop would test requests without a
    // session.
    ASSERT_EQ(login.value("myresult", ""), "0");
    // The reply itself tells the client that this session may only set a new password. The default
    // of -1 makes an absent key fail.
    EXPECT_EQ(login.value(server::PasswordChangeOnly::kReplyKey, -1), 1);
    // The token is taken from this very reply, because the restriction belongs to the session that
    // was opened with the empty password.
    const std::string token = login.value("sessiontoken", "");
    int refused = 0;
    for (const MethodCase &c : Cases()) {
        const std::string what = std::string(c.method) + " " + c.body(kPlain).substr(0, 120);
        // XT_LoginPWD has two rows. Only the change of one's own password is exempt; the reset of
        // another operator's stays in the loop and must be refused.
        const bool ownChange = std::string(c.method) == "XT_LoginPWD" && c.needs == Needs::Session;
        if (c.needs == Needs::Nothing || std::string(c.method) == "XT_LoginUser" || ownChange)
            continue;
        const std::string before = snapshot();
        // The administrator's rows are expected to give this refusal too and not the
        // administrator's one, so the empty password is judged before the rights are.
        EXPECT_EQ(msgWith(c.method, c.body(kPlain), token), server::PasswordChangeOnly::refusal()) << what;
        EXPECT_EQ(snapshot(), before) << what;
        ++refused;
    }
    // Guards the loop itself: if the skip above ever took in too many rows, the test would
    // otherwise pass with little or nothing tried.
    EXPECT_GT(refused, 20);
}

} // namespace
} // namespace servertest
