/*
 * Drives the request functions of core through a real HttpClient against an in-process recording
 * server, and checks three things: the bytes sent, the text or flag returned, and what reaches a
 * MemTable or the disk. The GenericRequests fixture points the shared session at that server and
 * at a temporary directory, and its small helpers issue requests with fixed arguments. A test
 * first scripts replies, then makes the call, then reads back the recorded requests. Queued
 * replies are used up in order and the default reply answers the rest, so a save that reloads
 * needs its own reply queued before the reload's. Counts include earlier calls until
 * clearRequests() is called.
 */
#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"

#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using core::HttpClient;
using core::MemTable;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using Json = nlohmann::ordered_json;

namespace {

// Returns the expected body byte for byte from the test data directory. A file that does not open
// is reported by name and yields empty bytes, so the comparison that follows fails too;
// ASSERT_TRUE could not stand here, since it needs a function returning void.
QByteArray Golden(const QString &name)
{
    QFile file(QStringLiteral(RECEIPT_TEST_DATA_DIR "/requests/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Builds the datacontent of a reply holding one row. The writer takes the fields first, then the
// row, then finish(); the row's values go by position, so id must stay first and name second, as
// in the field list.
std::string DepartmentPayload(int id, const QString &name)
{
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin({core::FieldDef{QStringLiteral("departmentid"), core::FieldKind::Int32},
                  core::FieldDef{QStringLiteral("name"), core::FieldKind::WideText, 50}});
    writer.addRow(QVariantList{id, name});
    return writer.finish().toStdString();
}

// Fixture built anew for each test, so session values, recorded requests and files from one test
// do not reach the next.
class GenericRequests : public ::testing::Test
{
protected:
    // Gives the session constant values, because the golden comparison is exact: a value that a
    // request carries must be the same on each run and machine. Changing one here may mean
    // changing the golden files with it.
    void SetUp() override
    {
        m_session->BaseUrl = m_server.baseUrl();
        m_session->accountid = 3;
        m_session->opid = 7;
        m_session->OperatorName = QStringLiteral("张三");
        m_session->loginguid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        m_session->loginclt = QStringLiteral("192.168.1.9[1.2.3.4]:6082");
        m_session->loginmachine = QStringLiteral(
            "PC@host@0123456789ABCDEF0123456789ABCDEF@Debian GNU/Linux 12 (bookworm)@8.2.0.0000(Build2023090101)");
        // Downloads land in Print below this directory, which is where PrintPath() looks for them.
        m_session->AppDir = m_dir.path();
    }

    // Redirects later requests to a port where nothing answers. It changes the session alone:
    // m_server keeps running but is no longer addressed, and nothing switches back within the
    // test, so call it after the cases that need replies.
    void UseDeadServer()
    {
        m_session->BaseUrl = core::MakeBaseUrl(
            QStringLiteral("127.0.0.1"), QString::number(testsupport::DeadPort()), QStringLiteral("8.2"));
    }

    // Parses the body of the request at a zero-based index. A missing request makes at() throw, so
    // assert the request count before calling this.
    Json Body(size_t index) const { return Json::parse(m_server.requests().at(index).Body); }

    // Posts one fixed insert. With reload 1 and a usable new key in the reply, a second request
    // fetches the new row into table; the returned text is empty on success.
    QString Insert(int reload, MemTable &table)
    {
        return core::PostInsert(reload, table, m_client, QStringLiteral("aa_department"),
                                QStringLiteral("name,namecode"), QStringLiteral("'财务部','CWB'"),
                                QStringLiteral("name='财务部'"), QStringLiteral("名称"),
                                QStringLiteral("departmentid"), 1, 2, 3, QStringLiteral("aa_department"));
    }

    // Posts one fixed update. The content value reads a"b\c once the C++ escapes are resolved, so
    // the body must escape both a double quote and a backslash to stay valid JSON.
    QString Update(int reload, MemTable &table)
    {
        return core::PostUpdate(reload, table, m_client, QStringLiteral("oa_callboard"),
                                QStringLiteral("title='通知',content='a\"b\\c'"), QStringLiteral("5"),
                                QStringLiteral("callboardid"), QStringLiteral("callboardid=5"),
                                QStringLiteral("v_oa_callboard"), QStringLiteral("callboardid"));
    }

    // Posts one report with filled and empty conditions mixed, and drops the returned failure
    // text; ReportSaysWhyNoRowsCame checks that text.
    void Report(MemTable &table)
    {
        core::PostReport(table, m_client, 1, 0, 2, QStringLiteral("2023-09-01"), QStringLiteral("2023-09-30"),
                         QStringLiteral("a.billstate=1"), QString(), QStringLiteral("b.name like '%笔%'"),
                         QStringLiteral("billdate asc"));
    }

    QString PrintPath(const QString &name) const { return QDir(m_dir.filePath(QStringLiteral("Print"))).filePath(name); }

    // Members are destroyed in reverse order: the client goes before the server it talks to, and
    // the session is restored last, after everything set up under it has gone.
    testsupport::ScopedSession m_session;
    testsupport::TempDir m_dir;
    RecordingHttpServer m_server;
    HttpClient m_client;
};

} // namespace

TEST_F(GenericRequests, EveryRequestSendsItsExactBodyToItsMethod)
{
    MemTable table;
    struct Case {
        const char *method;
        QString golden;
        std::function<void()> call;
    };
    // The lambdas hold table by reference and run later in the loop, so table has to be declared
    // before this array and outlive it.
    const Case cases[] = {
        {"AA_Insert1", QStringLiteral("AA_Insert1.json"), [&] { Insert(1, table); }},
        {"AA_Update1", QStringLiteral("AA_Update1.json"), [&] { Update(1, table); }},
        {"AA_Delete1", QStringLiteral("AA_Delete1.json"),
         [&] { core::PostDelete(m_client, QStringLiteral("aa_department"), QStringLiteral("departmentid=12")); }},
        {"AA_YesNoDelBill", QStringLiteral("AA_YesNoDelBill.json"),
         [&] { core::PostYesNoDelBill(m_client, 1, 2, 0, 345); }},
        {"XT_LoginUser", QStringLiteral("XT_LoginUser_logout.json"), [&] { core::PostLogout(m_client); }},
        {"XT_LoginPWD", QStringLiteral("XT_LoginPWD.json"),
         [&] { core::PostLoginPwd(m_client, 2, QStringLiteral("old"), QStringLiteral("新pw\t1"), 9); }},
        {"RE_Report", QStringLiteral("RE_Report.json"), [&] { Report(table); }},
        {"AA_GetFile", QStringLiteral("AA_GetFile.json"),
         [&] { core::PostGetFile(m_client, QStringLiteral("6F1C.fr3")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        m_server.clearRequests();
        // The update makes two requests because it needs no new key: the empty msg is success, and
        // with reload 1 it reads the row again by its own condition. The insert gets the same
        // reply but stops at one.
        c.call();
        // The default reply ({"msg":""} without a new key) causes no reload.
        ASSERT_EQ(m_server.requestCount(), c.method == std::string("AA_Update1") ? 2u : 1u);
        // The first request is the call under test; for the update, the reload comes after it.
        const testsupport::RecordedRequest request = m_server.requests().front();
        EXPECT_EQ(request.Path, std::string("/QVXSrv/8.2/TServerMethods1/") + c.method + "/");
        // Compares raw bytes, not parsed JSON, so key order, spacing and escaping count as well as
        // values.
        EXPECT_EQ(request.body(), Golden(c.golden));
        EXPECT_EQ(request.header("Content-Type"), "application/json;UTF-8;");
    }
}

// When no msg can be read from the reply, the caller gets a failure text that fits the action, not
// an empty string, which would mean success.
TEST_F(GenericRequests, DefaultResultsWhenNoReplyIsRead)
{
    MemTable table;
    struct Case {
        const char *what;
        std::function<QString()> call;
        QString expected;
    };
    // The second number given to PostYesNoDelBill picks the text: 0 to 3 name auditing, voiding
    // and their reversals, and 7 gives the delete text. For PostLoginPwd, 0 and 1 share the reset
    // text while 2 has the change text.
    const Case cases[] = {
        {"insert", [&] { return Insert(1, table); }, QStringLiteral("保存失败！")},
        {"update", [&] { return Update(1, table); }, QStringLiteral("保存失败！")},
        {"delete", [&] { return core::PostDelete(m_client, QStringLiteral("t"), QStringLiteral("id=1")); },
         QStringLiteral("删除失败！")},
        {"audit", [&] { return core::PostYesNoDelBill(m_client, 0, 0, 0, 1); }, QStringLiteral("审核失败！")},
        {"un-audit", [&] { return core::PostYesNoDelBill(m_client, 0, 1, 0, 1); }, QStringLiteral("反审核失败！")},
        {"void", [&] { return core::PostYesNoDelBill(m_client, 0, 2, 0, 1); }, QStringLiteral("作废失败！")},
        {"un-void", [&] { return core::PostYesNoDelBill(m_client, 0, 3, 0, 1); }, QStringLiteral("反作废失败！")},
        {"proflag 7 deletes", [&] { return core::PostYesNoDelBill(m_client, 0, 7, 0, 1); }, QStringLiteral("删除失败！")},
        {"reset 0", [&] { return core::PostLoginPwd(m_client, 0, {}, {}, 9); }, QStringLiteral("重置密码失败！")},
        {"reset 1", [&] { return core::PostLoginPwd(m_client, 1, {}, {}, 9); }, QStringLiteral("重置密码失败！")},
        {"change 2", [&] { return core::PostLoginPwd(m_client, 2, {}, {}, 9); }, QStringLiteral("修改密码失败！")},
    };
    // Three ways to have no readable msg: no JSON at all, an envelope without the key, and a msg
    // nested under another key. The last holds an empty msg, so accepting it would turn the
    // failure into a success.
    const ScriptedReply failures[] = {ScriptedReply::Raw("not json"), ScriptedReply::Envelope({{"other", 1}}),
                                      ScriptedReply::Raw(R"({"r":{"msg":""}})")};
    for (const ScriptedReply &failure : failures) {
        // Set as the default, not queued, so that one reply serves all eleven calls of the inner
        // loop.
        m_server.setDefaultReply(failure);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " / " + failure.Body);
            EXPECT_EQ(c.call(), c.expected);
        }
    }
    // Comes last because the address is not set back. A server that cannot be reached must give
    // the same texts as an unreadable reply.
    UseDeadServer();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / dead port");
        EXPECT_EQ(c.call(), c.expected);
    }
}

TEST_F(GenericRequests, ServerMessagesPassUnchanged)
{
    m_server.setDefaultReply(ScriptedReply::Envelope({{"msg", "名称重复！"}}));
    MemTable table;
    EXPECT_EQ(Insert(1, table), QStringLiteral("名称重复！"));
    EXPECT_EQ(core::PostYesNoDelBill(m_client, 0, 0, 0, 1), QStringLiteral("名称重复！"));
    EXPECT_EQ(core::PostLoginPwd(m_client, 2, {}, {}, 9), QStringLiteral("名称重复！"));
    // An empty msg is the success result and is returned as it is; the default failure text must
    // not replace it.
    m_server.setDefaultReply(ScriptedReply::Envelope({{"msg", ""}}));
    EXPECT_EQ(core::PostDelete(m_client, QStringLiteral("t"), QStringLiteral("id=1")), QString());
}

TEST_F(GenericRequests, InsertReloadsExactlyTheNewRow)
{
    // Queue order matters: the first reply answers the insert and supplies key 57, the second
    // answers the reload that this key triggers.
    m_server.enqueue(ScriptedReply::Envelope({{"msg", ""}, {"mytbid", 57}}));
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", DepartmentPayload(57, QStringLiteral("财务部"))}}));
    MemTable table;
    EXPECT_EQ(Insert(1, table), QString());
    // Stops here when the reload is missing, since Body(1) would otherwise throw.
    ASSERT_EQ(m_server.requestCount(), 2u);
    const Json reload = Body(1);
    EXPECT_EQ(m_server.requests().at(1).Path, "/QVXSrv/8.2/TServerMethods1/AA_GetPackData/");
    EXPECT_EQ(reload.at("flag"), 0);
    EXPECT_EQ(reload.at("tablename"), "aa_department");
    EXPECT_EQ(reload.at("fldname"), "*");
    // The sort and the condition below are both derived from the key field given to Insert():
    // departmentid with key 57 becomes "departmentid=57". The condition name='财务部', also passed
    // in, is not used for the reload.
    EXPECT_EQ(reload.at("sort"), "departmentid asc");
    EXPECT_EQ(reload.at("curpage"), 1);
    EXPECT_EQ(reload.at("condition"), "departmentid=57");
    ASSERT_TRUE(table.isOpen());
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.fieldValue(u"departmentid").toInt(), 57);
}

TEST_F(GenericRequests, InsertReloadRules)
{
    struct Case {
        const char *what;
        int reload;
        Json reply;
        QString result;
        size_t requests;
    };
    // A reload needs three things together: flag 1, a msg that is present and empty, and a mytbid
    // that reads as a number other than 0. Text "58" qualifies, "x" does not, yet both still count
    // as a successful save. Key 57 without a msg is a failure.
    const Case cases[] = {
        {"empty msg, mytbid 0", 1, {{"msg", ""}, {"mytbid", 0}}, QString(), 1},
        {"new key as text", 1, {{"msg", ""}, {"mytbid", "58"}}, QString(), 2},
        {"reload flag 0", 0, {{"msg", ""}, {"mytbid", 57}}, QString(), 1},
        {"msg without mytbid", 1, {{"msg", "重复"}}, QStringLiteral("重复"), 1},
        {"mytbid not a number", 1, {{"msg", ""}, {"mytbid", "x"}}, QString(), 1},
        {"mytbid without msg", 1, {{"mytbid", 57}}, QStringLiteral("保存失败！"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_server.clearRequests();
        // Only the insert's reply is queued. In the "58" case the reload gets the default reply,
        // which has no rows, and the insert's result stays empty all the same.
        m_server.enqueue(ScriptedReply::Envelope(c.reply));
        MemTable table;
        EXPECT_EQ(Insert(c.reload, table), c.result);
        EXPECT_EQ(m_server.requestCount(), c.requests);
    }
}

TEST_F(GenericRequests, UpdateReloadsWithItsOwnConditionOnlyOnSuccess)
{
    // A msg with text means the update was refused, so no reload may follow even though reload is
    // 1.
    m_server.enqueue(ScriptedReply::Envelope({{"msg", "标题重复"}}));
    MemTable table;
    EXPECT_EQ(Update(1, table), QStringLiteral("标题重复"));
    EXPECT_EQ(m_server.requestCount(), 1u);

    // Restarts the count, so that index 1 below is the reload and not a request of the refused
    // update.
    m_server.clearRequests();
    m_server.enqueue(ScriptedReply::Envelope({{"msg", ""}}));
    // The payload has department columns although the reload names v_oa_callboard; just the row
    // count is checked here, not the fields.
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", DepartmentPayload(5, QStringLiteral("通知"))}}));
    EXPECT_EQ(Update(1, table), QString());
    ASSERT_EQ(m_server.requestCount(), 2u);
    EXPECT_EQ(Body(1).at("tablename"), "v_oa_callboard");
    EXPECT_EQ(Body(1).at("sort"), "callboardid asc");
    EXPECT_EQ(Body(1).at("condition"), "callboardid=5");
    EXPECT_EQ(table.rowCount(), 1);

    m_server.clearRequests();
    // The queue is empty by now, so the default reply reports success; with reload 0 that still
    // makes one request.
    EXPECT_EQ(Update(0, table), QString());
    EXPECT_EQ(m_server.requestCount(), 1u);
}

TEST_F(GenericRequests, ReportLoadsItsRowsOrLeavesTheTableClosed)
{
    MemTable table;
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", DepartmentPayload(1, QStringLiteral("甲"))}}));
    Report(table);
    ASSERT_TRUE(table.isOpen());
    EXPECT_EQ(table.rowCount(), 1);
    // Loading leaves the table positioned on its first row.
    EXPECT_EQ(table.currentRow(), 0);

    // The same table is still open from the report above, so this shows that an empty datacontent
    // closes it and does not leave the old rows standing.
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", ""}}));
    Report(table);
    EXPECT_FALSE(table.isOpen());

    Report(table); // default reply: no datacontent
    EXPECT_FALSE(table.isOpen());
}

// A read the server stopped, or one that never came, is a failure the window
// shows; rows, or a statistic that has none, are not.
TEST_F(GenericRequests, ReportSaysWhyNoRowsCame)
{
    const QString stopped = QStringLiteral("查询超出了允许的运行时间或计算量，已被中止！请缩小查询范围。");
    struct Case
    {
        const char *what;
        ScriptedReply reply;
        QString failure;
        bool open;
    };
    // A closed table alone does not mean failure: "no rows" leaves it closed with an empty text. A
    // msg with text is returned as sent, while an unreadable reply or payload gives the general
    // read failure.
    const std::vector<Case> cases = {
        {"rows", ScriptedReply::Envelope({{"msg", ""}, {"datacontent", DepartmentPayload(1, QStringLiteral("甲"))}}),
         QString(), true},
        {"no rows", ScriptedReply::Envelope({{"msg", ""}, {"datacontent", ""}}), QString(), false},
        {"stopped by the server", ScriptedReply::Envelope({{"msg", stopped.toStdString()}}), stopped, false},
        {"not an envelope", ScriptedReply::Raw("<html>busy</html>"), QStringLiteral("统计数据读取失败！"), false},
        {"payload that does not read", ScriptedReply::Envelope({{"msg", ""}, {"datacontent", "e30="}}),
         QStringLiteral("统计数据读取失败！"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new table per case, so that one opened by "rows" cannot affect the open state checked
        // in the next.
        MemTable table;
        m_server.enqueue(c.reply);
        EXPECT_EQ(core::PostReport(table, m_client, 0, 0, 0, QString(), QString(), QStringLiteral("1=1"), QString(),
                                   QString(), QString()),
                  c.failure);
        EXPECT_EQ(table.isOpen(), c.open);
    }
    UseDeadServer();
    MemTable table;
    EXPECT_EQ(core::PostReport(table, m_client, 0, 0, 0, QString(), QString(), QStringLiteral("1=1"), QString(),
                               QString(), QString()),
              QStringLiteral("统计数据读取失败！"));
}

TEST_F(GenericRequests, LogoutToAGoneServerReturnsQuietly)
{
    UseDeadServer();
    core::PostLogout(m_client);
    // The failed logout neither throws nor clears the user from the session; opid keeps the 7 from
    // SetUp().
    EXPECT_EQ(m_session->opid, 7);
}

// The name decides both the request and the path on disk, so it is checked before anything is
// sent.
TEST_F(GenericRequests, GetFileWritesOnlyPlainNamesInsidePrint)
{
    // The length is explicit: 15 characters of text plus two bytes make 17. 0xFF is not valid
    // UTF-8, so the bytes travel as Base64 inside the JSON and must come back unchanged.
    const std::string content = QByteArray("template bytes \x01\xFF", 17).toBase64().toStdString();
    struct Case {
        QString uid;
        bool written;
    };
    // Dots inside or in front of a name are allowed; just the whole names "." and ".." are
    // refused. Both kinds of slash, a drive colon, an empty name and an embedded NUL are refused
    // on any platform the test runs on.
    const Case cases[] = {
        {QStringLiteral("6F1C.fr3"), true},
        {QStringLiteral("收据模板.fr3"), true},
        {QStringLiteral("a..b.fr3"), true},
        {QStringLiteral(".hidden"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../config.ini"), false},
        {QStringLiteral("..\\config.ini"), false},
        {QStringLiteral("sub/x.fr3"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("C:x.fr3"), false},
        {QStringLiteral("c:\\x.fr3"), false},
        {QStringLiteral("x") + QChar(0) + QStringLiteral(".fr3"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uid.toStdString());
        m_server.clearRequests();
        // Refused names get a reply with content ready as well, so a missing check would show up
        // as a request or a written file, not as a harmless empty reply.
        m_server.setDefaultReply(ScriptedReply::Envelope({{"filecontent", content}}));
        EXPECT_EQ(core::IsPlainFileName(c.uid), c.written);
        EXPECT_EQ(core::PostGetFile(m_client, c.uid), c.written);
        if (c.written) {
            EXPECT_EQ(testsupport::TempDir::read(PrintPath(c.uid)), QByteArray("template bytes \x01\xFF", 17));
        } else {
            EXPECT_EQ(m_server.requestCount(), 0u) << "a refused name is not even requested";
        }
    }
    // Nothing was written outside Print/, and no temporary file was left inside it.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("config.ini"))));
    // Hidden entries must be listed explicitly, or neither .hidden nor a leftover temporary file
    // whose name starts with a dot would appear.
    QStringList names = QDir(m_dir.filePath(QStringLiteral("Print"))).entryList(QDir::Files | QDir::Hidden);
    // Sorts by character code, whatever order the directory listing used: "." comes before "6",
    // then "a", then the Chinese name.
    names.sort();
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("6F1C.fr3"),
                                  QStringLiteral("a..b.fr3"), QStringLiteral("收据模板.fr3")}));
}

TEST_F(GenericRequests, GetFileReplacesAnOldFileOnlyWhenBytesArrive)
{
    // Places the old file before any request, so the failing cases can show that it survives.
    const QString path = m_dir.write(QStringLiteral("Print/6F1C.fr3"), "old");
    struct Case {
        const char *what;
        ScriptedReply reply;
        bool result;
        QByteArray content;
    };
    // All cases share one file, so the successful one must stay last; placed earlier, it would
    // leave "new" where the failing cases expect "old".
    const Case cases[] = {
        {"empty filecontent", ScriptedReply::Envelope({{"filecontent", ""}}), false, "old"},
        {"no filecontent", ScriptedReply::Envelope({{"msg", ""}}), false, "old"},
        {"not JSON", ScriptedReply::Raw("oops"), false, "old"},
        {"new bytes", ScriptedReply::Envelope({{"filecontent", QByteArray("new").toBase64().toStdString()}}), true, "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_server.enqueue(c.reply);
        EXPECT_EQ(core::PostGetFile(m_client, QStringLiteral("6F1C.fr3")), c.result);
        EXPECT_EQ(testsupport::TempDir::read(path), c.content);
    }
}
