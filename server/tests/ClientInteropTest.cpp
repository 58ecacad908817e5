// The client's own request functions against the server: what the windows
// will see.

#include "ServerFixture.h"

#include "core/ClientSession.h"
#include "core/DetailChangeSet.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"

#include "SqlFragment.h"

#include <QDateTime>
#include <QUuid>

namespace servertest {
namespace {

// Points the process-wide core::Session() at the test server, so that the client's request
// functions run here as they do in the program, over HTTP and with a session token. The session is
// shared state that a test may switch to another operator; SetUp puts operator 2 of account 1 back
// before each test.
class ClientInterop : public ServerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below take the port and the session from
        // it.
        ServerFixture::SetUp();
        core::Session().BaseUrl =
            QStringLiteral("http://127.0.0.1:%1/QVXSrv/8.2/TServerMethods1/").arg(m_port);
        core::Session().accountid = 1;
        core::Session().opid = 2;
        // The token is asked for with the same account and operator as the two ids above. Whoever
        // changes opid later has to change the token with it.
        core::Session().SessionToken = QByteArray::fromStdString(sessionOf(1, 2));
    }
};

TEST_F(ClientInterop, PagedReadInsertAndBillOperationThroughTheClientsFunctions)
{
    core::HttpClient client;
    core::MemTable table(QStringLiteral("T"));
    // All 35 matching companies fit on one page, so the page count is 1 and the table holds as
    // many rows as the server counted.
    const core::PackDataResult page =
        core::PostGetPackData(table, client, 1, QStringLiteral("v_aa_companylist a"), QStringLiteral("*"),
                              QStringLiteral("companyid asc"), 1, QStringLiteral("1=1 and a.useflag=0"));
    EXPECT_TRUE(page.Loaded) << page.Error.toStdString();
    EXPECT_EQ(page.PageCount, 1);
    EXPECT_EQ(page.RowCount, 35);
    EXPECT_EQ(table.rowCount(), 35);

    // No line has saleid 0. The empty result must still open the table and define its fields,
    // because a lookup by field name needs them even without rows.
    core::MemTable empty(QStringLiteral("T"));
    core::PostGetPackData(empty, client, 0, QStringLiteral("ss_saledetail a"), QStringLiteral("*"),
                          QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=0"));
    EXPECT_TRUE(empty.isOpen());
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_TRUE(empty.hasField(u"goodsid"));

    // Departments are added by holders of the department add right.
    execute("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (2, '0100203')");
    core::MemTable list(QStringLiteral("T"));
    // The six values stand in the order of the six column names. The condition name='客服部' is the
    // duplicate check: it matches nothing yet, so the row is added and comes back in list.
    const QString insert = core::PostInsert(
        1, list, client, QStringLiteral("aa_department"), QStringLiteral("name,namecode,controller,billmark,remark,useflag"),
        QStringLiteral("'客服部','KFB','','KF','',0"), QStringLiteral("name='客服部'"), QStringLiteral("名称"),
        QStringLiteral("departmentid"), 0, 0, 0, QStringLiteral("aa_department"));
    EXPECT_EQ(insert, QString());
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.text(0, list.fieldIndex(u"name")), QStringLiteral("客服部"));
    // The same condition now finds the row just added. The refusal is built from the caption
    // passed in, 名称, followed by 已存在.
    EXPECT_EQ(core::PostInsert(0, list, client, QStringLiteral("aa_department"), QStringLiteral("name"),
                               QStringLiteral("'客服部'"), QStringLiteral("name='客服部'"), QStringLiteral("名称"),
                               QStringLiteral("departmentid"), 0, 0, 0, QStringLiteral("aa_department")),
              QStringLiteral("名称已存在，请重新输入！"));

    // 张三 may not audit: the server says so in the client's own words.
    EXPECT_EQ(core::PostYesNoDelBill(client, 0, 0, 0, 1),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收据查询中添加【审核】权限！"));
    // The log is guarded by a different rule: this refusal asks for the administrator's right and
    // not for one named right of a window.
    EXPECT_EQ(core::PostDelete(client, QStringLiteral("xt_log"), QStringLiteral("logid=1")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"));
    // The administrator's session: the same requests, his rights.
    core::Session().opid = 1;
    core::Session().SessionToken = QByteArray::fromStdString(sessionOf(1, 1));
    EXPECT_EQ(core::PostYesNoDelBill(client, 0, 0, 0, 1), QString());
    // The call before moved bill 1 from waiting to audited, so the same request now fails on the
    // bill's state and no longer on the right.
    EXPECT_EQ(core::PostYesNoDelBill(client, 0, 0, 0, 1), QStringLiteral("该单据不是待审核状态，不能审核！"));
}

// Saves the change log of a receipt's lines as the receipt windows do; empty
// when the server took it.
QString SaveReceiptLines(core::HttpClient &client, core::MemTable &lines, long long saleid)
{
    // The body describes a change of an existing bill: updateflag 2 with the bill's id, an empty
    // masterfldcontent because no master column changes, and tbcnt 1 for the single detail table,
    // which is added below under index 0.
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("modalflag"), QStringLiteral("1"));
    body.addString(QStringLiteral("updateflag"), QStringLiteral("2"));
    body.addString(QStringLiteral("tbid"), QString::number(saleid));
    body.addString(QStringLiteral("masterfldcontent"), QString());
    body.addString(QStringLiteral("passflag"), QStringLiteral("0"));
    body.addString(QStringLiteral("tbcnt"), QStringLiteral("1"));
    core::DetailChangeSet changes;
    changes.AddDeltaToJson(lines, body, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    changes.ResetDeltaCounters();
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_EditBill"), body);
    // An empty result means success to the callers, so a failure without any text of its own must
    // be given one.
    if (!reply.Ok)
        return reply.Error.isEmpty() ? QStringLiteral("no reply") : reply.Error;
    return reply.Result.text("msg").value_or(QString());
}

// Replaces the local lines with what the server holds for bill 1, so that the checks after a save
// see stored values. The column list is the same each time, which keeps field indexes valid across
// reads.
void ReadReceiptLines(core::HttpClient &client, core::MemTable &lines)
{
    core::PostGetPackData(lines, client, 0, QStringLiteral("ss_saledetail a"),
                          QStringLiteral("saledetailid,goodsid,name,qty,price,d_remark"),
                          QStringLiteral("saledetailid asc"), 1, QStringLiteral("saleid=1"));
}

TEST_F(ClientInterop, ReceiptLinesSavedThroughTheChangeSet)
{
    core::HttpClient client;
    core::MemTable lines(QStringLiteral("T"));
    ReadReceiptLines(client, lines);
    ASSERT_EQ(lines.rowCount(), 2);
    const int remark = lines.fieldIndex(u"d_remark");
    const int qty = lines.fieldIndex(u"qty");
    ASSERT_GE(remark, 0);

    // A remark written, then cleared: the cleared field is stored as null.
    ASSERT_TRUE(lines.setCurrentRow(0));
    ASSERT_TRUE(lines.edit());
    ASSERT_TRUE(lines.setValue(remark, QStringLiteral("加急")));
    ASSERT_TRUE(lines.post());
    EXPECT_EQ(SaveReceiptLines(client, lines, 1), QString());
    ReadReceiptLines(client, lines);
    EXPECT_EQ(lines.text(0, remark), QStringLiteral("加急"));

    ASSERT_TRUE(lines.setCurrentRow(0));
    ASSERT_TRUE(lines.edit());
    // An invalid QVariant stands for null. The quantity changes in the same edit, so one update
    // has to carry a null and a number together. The isValid check after the next read tells a
    // stored null from an empty text.
    ASSERT_TRUE(lines.setValue(remark, QVariant()));
    ASSERT_TRUE(lines.setValue(qty, 3));
    ASSERT_TRUE(lines.post());
    EXPECT_EQ(SaveReceiptLines(client, lines, 1), QString());
    ReadReceiptLines(client, lines);
    EXPECT_FALSE(lines.value(0, remark).isValid()) << lines.text(0, remark).toStdString();
    EXPECT_EQ(lines.value(0, qty).toDouble(), 3.0);

    // A new line still being typed when the save starts is the only change: it is stored.
    lines.append();
    ASSERT_TRUE(lines.setValue(lines.fieldIndex(u"goodsid"), 3));
    ASSERT_TRUE(lines.setValue(lines.fieldIndex(u"name"), QStringLiteral("新产品")));
    ASSERT_TRUE(lines.setValue(qty, 2));
    EXPECT_EQ(SaveReceiptLines(client, lines, 1), QString());
    ReadReceiptLines(client, lines);
    // The lines are read in ascending order of saledetailid, so the new one is expected behind the
    // two old ones, at row 2.
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.text(2, lines.fieldIndex(u"name")), QStringLiteral("新产品"));
}

TEST_F(ClientInterop, TimeAndGuidPiecesAreTextLiteralsToTheServer)
{
    core::FieldDef id, stamp, clock, guid;
    id.name = QStringLiteral("id");
    id.kind = core::FieldKind::Int32;
    stamp.name = QStringLiteral("stamp");
    stamp.kind = core::FieldKind::TimeStamp;
    clock.name = QStringLiteral("clock");
    clock.kind = core::FieldKind::Time;
    guid.name = QStringLiteral("guid");
    guid.kind = core::FieldKind::Guid;
    core::FieldDef recno = id;
    recno.name = QStringLiteral("recno");
    core::MemTable table;
    table.create({recno, id, stamp, clock, guid});
    table.append();
    table.setValue(0, 1);
    table.setValue(1, 0);
    table.setValue(2, QDateTime(QDate(2023, 9, 1), QTime(14, 30, 5)));
    table.setValue(3, QTime(14, 30, 5));
    table.setValue(4, QUuid::createUuid().toString());
    ASSERT_TRUE(table.post());
    core::DetailChangeSet changes;
    ASSERT_TRUE(changes.CollectDeltaLists(table, QStringLiteral("id")));
    // Entry 1 of the insert list holds the values. The server's own tokenizer splits them, so the
    // test sees the pieces as the server would.
    const std::vector<server::SqlToken> tokens =
        server::SqlFragment::tokenize(changes.InsertList().value(1).toStdString());
    std::vector<server::SqlToken::Kind> kinds;
    for (const server::SqlToken &token : tokens) {
        if (token.kind != server::SqlToken::Operator)
            kinds.push_back(token.kind);
    }
    // Five columns give four literals, so one of the two integer columns is left out. The other
    // comes first, followed by stamp, clock and guid. The count is asserted because the checks
    // below index up to 3.
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[1], server::SqlToken::String);
    EXPECT_EQ(kinds[2], server::SqlToken::String);
    EXPECT_EQ(kinds[3], server::SqlToken::String);
    // The tokens still include the operators: 0 is the number, 1 the comma and 2 the time stamp.
    // Its text has a space between day and time and no fraction of a second.
    EXPECT_EQ(tokens[2].text, "2023-09-01 14:30:05");
}

} // namespace
} // namespace servertest
