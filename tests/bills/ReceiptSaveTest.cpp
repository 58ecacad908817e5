// The receipt save: the insert lists, the update text, the request body and
// what a reply (or no reply) means.

#include "LineTables.h"
#include "SaveFixture.h"

#include "core/ReceiptLineRule.h"
#include "bills/ReceiptSave.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace bills;
using namespace billstest;
using Json = nlohmann::ordered_json;

namespace
{

const QString kBoxColumns = QStringLiteral("f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1");

// Runs the receipt save in its two halves: PrepareReceiptSave turns the form input and the line
// table into a request body, and SendReceiptSave posts a body and interprets the reply. The
// stored-receipt tests start from a loaded receipt, an input equal to it and matching lines, then
// change one thing and check that only that thing is sent. The lines must be loaded before the
// input is built, because the input takes its totals from them.
class ReceiptSave : public SaveFixture
{
protected:
    // A stored receipt as loaded: customer 12 shown as 北京华远, two lines.
    static ReceiptRecord StoredReceipt()
    {
        // The totals must agree with loadStoredLines: 2 + 1 = 3 and 20.4 + 5.1 = 25.5. If they
        // drift apart, the cases that change nothing would send a totals update.
        ReceiptRecord r;
        r.saleId = 41;
        r.header.billDate = QDate(2023, 9, 1);
        r.header.billCode = QStringLiteral("SK-20230901-0001");
        r.header.companyId = 12;
        r.header.customerName = QStringLiteral("北京华远");
        r.storedCustomerName = QStringLiteral("北京华远");
        r.header.linkman = QStringLiteral("王经理");
        r.header.salesman = QStringLiteral("张三");
        r.totalQty = 3;
        r.totalAmt = 25.5;
        r.cnAmt = QStringLiteral("贰拾伍元伍角");
        return r;
    }
    void loadStoredLines()
    {
        // Each row gives the line id, product id, code, name, quantity, price and amount. The ids
        // 101 and 102 are what edits and deletes refer to later.
        LoadLines(m_lines, 41, {{101, 1, "CP00001", "物业管理费", 2, 10.2, 20.4}, {102, 2, "CP00002", "停车费", 1, 5.1, 5.1}});
        core::InstallLineAmountRule(m_lines);
    }
    ReceiptSaveInput existingInput()
    {
        ReceiptSaveInput in;
        in.existing = true;
        in.saleId = 41;
        in.operatorName = QStringLiteral("张三");
        in.currencySign = QStringLiteral("￥");
        // The header is a copy of the loaded one, so the comparison finds no difference until a
        // test makes one. The totals are a snapshot: a test that changes lines afterwards has to
        // sum them again.
        in.loaded = StoredReceipt();
        in.header = in.loaded.header;
        const core::BillTotals t = core::SumBillLines(m_lines);
        in.totalQty = t.qty;
        in.totalAmt = t.amt;
        return in;
    }
};

TEST_F(ReceiptSave, ANewReceiptSendsItsInsertListsAndEveryLine)
{
    LoadLines(m_lines, 0, {});
    core::InstallLineAmountRule(m_lines);
    // 2 x 2.5 = 5 and 1 x 1234.5 make the total of 1239.5 and the quantity of 3 expected below.
    // The amounts are not set here; the rule fills them at post.
    for (const auto &[code, qty, price] : {std::tuple{"CP00001", 2.0, 2.5}, std::tuple{"CP00002", 1.0, 1234.5}}) {
        m_lines.append();
        m_lines.setFieldValue(u"goodsid", 1);
        m_lines.setFieldValue(u"tablecode", QString::fromLatin1(code));
        m_lines.setFieldValue(u"qty", qty);
        m_lines.setFieldValue(u"price", price);
        m_lines.post();
    }
    ReceiptSaveInput in;
    in.operatorName = QStringLiteral("张三");
    in.currencySign = QStringLiteral("￥");
    in.header.billDate = QDate(2023, 9, 1);
    // The default text in the number box is not a number to save, so billid goes out empty.
    in.header.billCode = QString::fromUtf16(kDefaultBillCodeText);
    in.header.zdy2 = QStringLiteral("二号");
    // A name without a company id is a typed customer: companyid becomes NULL and the name is
    // stored as text.
    in.header.customerName = QStringLiteral("散客");
    in.header.remark = QStringLiteral("备注");
    const core::BillTotals t = core::SumBillLines(m_lines);
    in.totalQty = t.qty;
    in.totalAmt = t.amt;
    const PreparedReceiptSave save = PrepareReceiptSave(in, m_lines);
    ASSERT_FALSE(save.nothingToSend);
    EXPECT_EQ(save.failureText, "保存失败！");

    // Header texts left empty, such as the contact, do not appear in the column list at all, while
    // zdy2 does because it is filled. The 14 boxes are always listed: 1239.50 fills six with
    // digits and one with the sign, and the other seven go as empty strings.
    Json expected = Json::parse(R"({"loginflag":"0","accountid":1,"opid":2,"modalflag":"1","billflag":"0",
        "updateflag":"1","tbid":0,"masterpk":"saleid",
        "masterfldname":"billsource,billdate,op_name,billtype,zdy2_name,companyid,kh_name,m_remark,totalqty,totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1",
        "masterfldcontent":"0,'2023-09-01','张三',0,'二号',NULL,'散客','备注',3,1239.5,'壹仟贰佰叁拾玖元伍角','0','5','9','3','2','1','￥','','','','','','',''",
        "passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":2})");
    // Json is the ordered variant, which keeps keys in the order they were sent. With the plain
    // json type the key order check below would see them sorted by name.
    const Json body = Parse(save.body);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(body[it.key()], it.value()) << it.key();
    // The keys in the order of the protocol, the change set last.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"loginflag", "accountid", "opid", "modalflag", "billflag", "updateflag",
                                              "tbid", "masterpk", "masterfldname", "masterfldcontent", "passflag",
                                              "tbcnt", "picfilecnt", "billid", "detailtbname0", "insertcnt0",
                                              "insertdata0", "insertdata1", "editcnt0", "delcnt0"}));
    // Lines carry no saleid (the server links them) and their computed boxes.
    const std::string cols = body["insertdata1"][0];
    EXPECT_EQ(cols.find("saleid,"), std::string::npos);
    // Each insertdata entry is a pair, first the column list and then the values, so the second
    // line is insertdata1 and its price is looked for in element 1.
    EXPECT_NE(std::string(body["insertdata1"][1]).find("1234.5,"), std::string::npos);
    EXPECT_EQ(save.insertCount, 2);
    // A typed number goes in billid; the log stays for a second attempt.
    in.header.billCode = QStringLiteral("A-7");
    // Preparing only reads the change log. Both lines are still pending after two calls, so a save
    // that fails can be tried again with nothing lost.
    EXPECT_EQ(Parse(PrepareReceiptSave(in, m_lines).body)["billid"], "A-7");
    EXPECT_EQ(m_lines.changeCount(), 2);
}

TEST_F(ReceiptSave, AStoredReceiptSendsOnlyWhatChanged)
{
    struct Case
    {
        const char *name;
        // Gets both the lines and the input, since a line change that moves the totals must be
        // carried into the input by hand.
        std::function<void(core::MemTable &, ReceiptSaveInput &)> change;
        int passFlag;
        bool sent;
        int updateFlag;
        QString content;
        int inserts, edits, deletes;
    };
    // Adding 1 x 5.1 to 25.5 gives 30.6 and a quantity of 4. A changed total sends all 14 boxes,
    // also those that are blank or equal to before, so no digit of a longer earlier amount can
    // remain.
    const QString totalsPieces = QStringLiteral(
        "totalqty=4,totalamt=30.6,cnamt='叁拾元陆角',f1='0',j1='6',y1='0',s1='3',b1='￥',q1='',w1='',sw1='',bw1='',"
        "qw1='',yy1='',sy1='',by1='',qy1=''");
    // The update flag speaks for the header only: a changed remark on a line goes out with flag 0
    // and one edit, a changed header with flag 2. Auditing is a reason to send in itself, even
    // when nothing was edited.
    const Case cases[] = {
        {"nothing", [](auto &, auto &) {}, 0, false, 0, "", 0, 0, 0},
        {"nothing, audited", [](auto &, auto &) {}, 1, true, 0, "", 0, 0, 0},
        {"a line's remark",
         [](core::MemTable &lines, ReceiptSaveInput &) {
             // The post recomputes 1 x 5.1 and arrives at the same amount, so the totals stay
             // equal and only the line edit is sent.
             lines.setCurrentRow(1);
             lines.edit();
             lines.setFieldValue(u"d_remark", QStringLiteral("加急"));
             lines.post();
         },
         0, true, 0, "", 0, 1, 0},
        {"the contact", [](auto &, ReceiptSaveInput &in) { in.header.linkman = QStringLiteral("李经理"); }, 0, true, 2,
         "linkman='李经理'", 0, 0, 0},
        {"date and number",
         [](auto &, ReceiptSaveInput &in) {
             in.header.billDate = QDate(2023, 9, 2);
             in.header.billCode = QStringLiteral("SK-X");
         },
         1, true, 2, "billdate='2023-09-02',billcode='SK-X'", 0, 0, 0},
        {"a typed customer",
         [](auto &, ReceiptSaveInput &in) {
             // Id 0 is written as NULL, and the name follows because it differs from the loaded
             // one.
             in.header.companyId = 0;
             in.header.customerName = QStringLiteral("散客");
         },
         0, true, 2, "companyid=NULL,kh_name='散客'", 0, 0, 0},
        {"a line added",
         [](core::MemTable &lines, ReceiptSaveInput &in) {
             lines.append();
             lines.setFieldValue(u"goodsid", 3);
             lines.setFieldValue(u"qty", 1);
             lines.setFieldValue(u"price", 5.1);
             lines.post();
             // The input does not follow the table. Without this second sum the new line would be
             // sent with the old totals.
             const core::BillTotals s = core::SumBillLines(lines);
             in.totalQty = s.qty;
             in.totalAmt = s.amt;
         },
         0, true, 2, totalsPieces, 1, 0, 0},
        {"a line deleted, another changed, audited",
         [](core::MemTable &lines, ReceiptSaveInput &in) {
             lines.setCurrentRow(0);
             lines.remove();
             // After the removal the former second line, id 102, has moved up to row 0.
             lines.setCurrentRow(0);
             lines.edit();
             // 3 x 5.1 = 15.3 is the new total. The quantity is 3 again, as before (2 + 1), which
             // is why the expected text has totalamt but no totalqty.
             lines.setFieldValue(u"qty", 3);
             lines.post();
             const core::BillTotals s = core::SumBillLines(lines);
             in.totalQty = s.qty;
             in.totalAmt = s.amt;
         },
         1, true, 2,
         "totalamt=15.3,cnamt='壹拾伍元叁角',f1='0',j1='3',y1='5',s1='1',b1='￥',q1='',w1='',sw1='',"
         "bw1='',qw1='',yy1='',sy1='',by1='',qy1=''",
         0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from fresh lines, because the previous case left its edits in the
        // change log.
        loadStoredLines();
        ReceiptSaveInput in = existingInput();
        in.passFlag = c.passFlag;
        c.change(m_lines, in);
        const PreparedReceiptSave save = PrepareReceiptSave(in, m_lines);
        EXPECT_EQ(!save.nothingToSend, c.sent);
        // With nothing to send there is no request body to examine.
        if (!c.sent)
            continue;
        const Json body = Parse(save.body);
        EXPECT_EQ(body["updateflag"], std::to_string(c.updateFlag));
        // An update carries its columns as name=value pairs in the content, so the separate name
        // list stays empty.
        EXPECT_EQ(body["masterfldname"], "");
        EXPECT_EQ(QString::fromStdString(body["masterfldcontent"]), c.content);
        EXPECT_EQ(body["tbid"], 41);
        EXPECT_EQ(body["billid"], "");
        EXPECT_EQ(body["passflag"], c.passFlag);
        EXPECT_EQ(save.failureText, c.passFlag ? "审核失败！" : "保存失败！");
        EXPECT_EQ(body["insertcnt0"], c.inserts);
        EXPECT_EQ(body["editcnt0"], c.edits);
        EXPECT_EQ(body["delcnt0"], c.deletes);
        if (c.deletes) {
            EXPECT_EQ(body["deldata0"][0], "saledetailid=101");
        }
    }
}

TEST_F(ReceiptSave, TotalsWithFloatNoiseAreNoChange)
{
    // The loaded capitals still belong to 25.5, yet nothing is sent: with lines, the capitals go
    // along with a changed total and are not compared by themselves.
    LoadLines(m_lines, 41, {{1, 1, "A", "甲", 1, 0.1, 0.1}, {2, 2, "B", "乙", 1, 0.2, 0.2}});
    ReceiptSaveInput in = existingInput();
    in.loaded.totalQty = 2;
    in.loaded.totalAmt = 0.3; // 0.1 + 0.2 sums to 0.30000000000000004
    // Makes sure the sum really differs from 0.3 in binary. Otherwise the next check would pass
    // without testing the tolerance.
    EXPECT_NE(in.totalAmt, 0.3);
    EXPECT_TRUE(PrepareReceiptSave(in, m_lines).nothingToSend);
}

TEST_F(ReceiptSave, TheShownCustomerNameIsTheBaseOfTheComparison)
{
    // The customer was renamed since the receipt was issued: the frame shows
    // the present name and an unchanged save leaves the stored one alone.
    LoadLines(m_lines, 41, {{1, 1, "A", "甲", 1, 25.5, 25.5}});
    ReceiptSaveInput in = existingInput();
    // The one line has quantity 1 but the stored receipt has 3. Setting it here keeps the quantity
    // from counting as a change.
    in.totalQty = 3;
    in.loaded.storedCustomerName = QStringLiteral("北京华远科技（旧名）");
    EXPECT_TRUE(PrepareReceiptSave(in, m_lines).nothingToSend);
    in.header.customerName = QStringLiteral("北京华远集团");
    // The company id is still 12 and is not repeated; only the name differs from the one shown at
    // loading.
    EXPECT_EQ(Parse(PrepareReceiptSave(in, m_lines).body)["masterfldcontent"], "kh_name='北京华远集团'");
}

TEST_F(ReceiptSave, AQuoteInEveryTextIsDoubled)
{
    // Quantity 3 and amount 25.5 equal the stored totals, so no capitals or boxes add quotes of
    // their own to the counts below.
    LoadLines(m_lines, 41, {{1, 1, "A", "甲", 3, 8.5, 25.5}});
    ReceiptSaveInput in = existingInput();
    ReceiptHeader &h = in.header;
    // Pointers to members let one loop fill all 16 texts. A header text added later has to be
    // listed here and the counts raised with it.
    QString ReceiptHeader::*texts[] = {&ReceiptHeader::billCode,   &ReceiptHeader::zdy1,       &ReceiptHeader::zdy2,
                                       &ReceiptHeader::zdy3,       &ReceiptHeader::zdyNo,      &ReceiptHeader::customerName,
                                       &ReceiptHeader::linkman,    &ReceiptHeader::phone,      &ReceiptHeader::address,
                                       &ReceiptHeader::supervisor, &ReceiptHeader::accountant, &ReceiptHeader::payee,
                                       &ReceiptHeader::salesman,   &ReceiptHeader::department, &ReceiptHeader::paymentMethod,
                                       &ReceiptHeader::remark};
    for (auto member : texts)
        h.*member = QStringLiteral("O'Neil");
    in.operatorName = QStringLiteral("D'Arcy");
    const QString update = QString::fromStdString(Parse(PrepareReceiptSave(in, m_lines).body)["masterfldcontent"]);
    EXPECT_EQ(update.count(QStringLiteral("='O''Neil'")), 16);
    // Each value has an opening and a closing quote and two for the doubled one, so 4 x 16 = 64
    // and no other quote in the text.
    EXPECT_EQ(update.count(QLatin1Char('\'')), 16 * 4);

    // The same input is now prepared as a new receipt, which sends every filled text as an insert
    // value.
    in.existing = false;
    const Json body = Parse(PrepareReceiptSave(in, m_lines).body);
    const QString values = QString::fromStdString(body["masterfldcontent"]);
    EXPECT_EQ(values.count(QStringLiteral("'O''Neil'")), 15); // the number travels in billid
    EXPECT_TRUE(values.startsWith(QStringLiteral("0,'2023-09-01','D''Arcy',0,")));
    // The number stands in a JSON field of its own and not inside the quoted value list, so its
    // quote is not doubled.
    EXPECT_EQ(body["billid"], "O'Neil");
}

TEST_F(ReceiptSave, TheReplyDecidesTheResult)
{
    testsupport::RecordingHttpServer server;
    // The send takes the server address from the session, so pointing the session here is enough
    // to redirect it.
    m_session->BaseUrl = server.baseUrl();
    LoadLines(m_lines, 0, {{0, 1, "A", "甲", 1, 2, 2}});
    PreparedReceiptSave save;
    // The replies are scripted and do not depend on the request, so an empty object will do as the
    // body.
    save.body = "{}";
    save.failureText = QStringLiteral("保存失败！");
    core::HttpClient client;

    // An empty msg means success. The new id arrives as a string here and is still read as the
    // number 57.
    server.enqueue(testsupport::ScriptedReply::Envelope({{"msg", ""}, {"tbid", "57"}}));
    ReceiptSaveOutcome out = SendReceiptSave(client, save);
    EXPECT_EQ(out.result, "");
    EXPECT_EQ(out.newSaleId, 57);
    EXPECT_NE(server.lastRequest().Path.find("/AA_EditBill/"), std::string::npos);

    // A filled msg is shown to the operator word for word, and no sale id is reported.
    server.enqueue(testsupport::ScriptedReply::Envelope({{"msg", "单据编号A-1已存在，请重新输入！"}}));
    out = SendReceiptSave(client, save);
    EXPECT_EQ(out.result, "单据编号A-1已存在，请重新输入！");
    EXPECT_EQ(out.newSaleId, 0);

    server.enqueue(testsupport::ScriptedReply::Raw("not json"));
    EXPECT_EQ(SendReceiptSave(client, save).result, "保存失败！");
    // A reply without msg is a failure even though it carries an id. The failure text is changed
    // first to show that the result comes from the prepared save.
    server.enqueue(testsupport::ScriptedReply::Envelope({{"tbid", 3}}));
    save.failureText = QStringLiteral("审核失败！");
    EXPECT_EQ(SendReceiptSave(client, save).result, "审核失败！");

    // Sent, but the answer never came: the receipt may exist.
    testsupport::ScriptedReply late = testsupport::ScriptedReply::Envelope({{"msg", ""}, {"tbid", 58}});
    // The reply takes 3000 ms and the client waits 300 ms, so the request has arrived but its
    // result is unknown. Reporting a failure would invite a second save of the same receipt.
    late.DelayMs = 3000;
    server.enqueue(late);
    // A client of its own, so that the short timeout does not affect the last check with the other
    // one.
    core::HttpClient impatient;
    impatient.setResponseTimeoutMs(300);
    EXPECT_EQ(SendReceiptSave(impatient, save).result, "保存结果未知，请在收据查询中核对！");

    // Nothing reached a server: a plain failure.
    m_session->BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"),
                                           QString::number(testsupport::DeadPort()), QStringLiteral("8.2"));
    EXPECT_EQ(SendReceiptSave(client, save).result, "审核失败！");
}

} // namespace
