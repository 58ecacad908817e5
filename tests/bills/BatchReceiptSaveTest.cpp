// The batch save without a window: one customer's request, the snapshot of
// the shared lines, the progress text and what the operator is told at the end.

#include "LineTables.h"
#include "SaveFixture.h"

#include "bills/BatchReceiptSave.h"
#include "core/ReceiptLineRule.h"
#include "core/ClientSession.h"
#include "support/ScopedSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace bills;
using namespace billstest;
using Json = nlohmann::ordered_json;

namespace
{

// Builds in memory what a batch save needs, two receipt lines and one header, with no window or
// server. Lines and header go through SnapshotLines and PrepareBatchReceipt, and the request body
// that comes back is parsed and compared key by key. A second test turns rows of a customer list
// into numbered customers. The last one needs no fixture and maps a batch's tally to the closing
// message and to whether save is switched off. SetUp runs anew before each fixture test, so a test
// may change m_batch freely.
class BatchReceiptSave : public SaveFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only this override, so the base set-up has to be called by hand.
        SaveFixture::SetUp();
        // The shared lines as a template fills them: appended, never saved.
        m_lines.create(LineColumns());
        // Installed before the rows are filled, because the loop below never sets an amount: the
        // rule has to supply it, 2 x 4.25 = 8.5 for the first line.
        core::InstallLineAmountRule(m_lines);
        for (const auto &[goods, code, qty, price] : {std::tuple{3, "CP003", 2.0, 4.25}, std::tuple{9, "CP009", 1.0, 4.0}}) {
            m_lines.append();
            m_lines.setFieldValue(u"goodsid", goods);
            m_lines.setFieldValue(u"tablecode", QString::fromLatin1(code));
            // The apostrophe is there to exercise quoting: the stored 项目'CP003 must reach the
            // request as '项目''CP003'.
            m_lines.setFieldValue(u"name", QString(QStringLiteral("项目'") + QString::fromLatin1(code)));
            m_lines.setFieldValue(u"qty", qty);
            m_lines.setFieldValue(u"price", price);
            m_lines.post();
        }
        m_batch.header.billDate = QDate(2026, 3, 1);
        m_batch.header.billCode = QStringLiteral("X-001"); // never sent: the server numbers a batch
        m_batch.header.zdy1 = QStringLiteral("甲");
        m_batch.header.supervisor = QStringLiteral("张三");
        m_batch.header.payee = QStringLiteral("李四");
        m_batch.header.salesman = QStringLiteral("王五");
        m_batch.header.department = QStringLiteral("销售部");
        m_batch.header.paymentMethod = QStringLiteral("现金");
        m_batch.header.remark = QStringLiteral("O'Brien");
        m_batch.operatorName = QStringLiteral("管'理员");
        m_batch.currencySign = QStringLiteral("￥");
        // Set by hand to agree with the two lines: 2 + 1 = 3 here, and 8.5 + 4 = 12.5 below.
        // Change a quantity or price above and these must follow.
        m_batch.totalQty = 3;
        m_batch.totalAmt = 12.5;
    }
    BatchReceipt m_batch;
};

TEST_F(BatchReceiptSave, EachCustomersRequestIsANewNumberedReceiptWithEveryLineInserted)
{
    core::MemTable snapshot;
    SnapshotLines(m_lines, snapshot);
    ASSERT_EQ(snapshot.rowCount(), 2);
    // Both rows still count as changes in the snapshot, in step with the two inserts expected in
    // the body.
    EXPECT_EQ(snapshot.changeCount(), 2);

    BatchCustomer seven{3, 7, QStringLiteral("客户'七"), QStringLiteral("赵六"), QString(), QStringLiteral("示范路1号")};
    const PreparedReceiptSave first = PrepareBatchReceipt(m_batch, seven, snapshot);
    const Json body = Parse(first.body);
    std::vector<std::string> keys;
    // The order of the keys is under test. ordered_json keeps them as they stand in the body,
    // where the default json type would sort them by name.
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> head = {"loginflag", "accountid",      "opid",           "modalflag",
                                           "billflag",  "updateflag",     "tbid",           "masterpk",
                                           "masterfldname", "masterfldcontent", "passflag", "tbcnt",
                                           "picfilecnt", "billid",        "detailtbname0",  "insertcnt0"};
    // Must stop the test here: with fewer than 16 keys the range built below would run past the
    // end of the vector.
    ASSERT_GE(keys.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + long(head.size())), head);
    EXPECT_EQ(body["modalflag"], "1");
    EXPECT_EQ(body["billflag"], "0");
    EXPECT_EQ(body["updateflag"], "1");
    EXPECT_EQ(body["tbid"], "0"); // text, not a number
    EXPECT_EQ(body["billid"], "");
    // A number, unlike the flags above: JSON text "0" and the number 0 do not compare equal, so
    // the type is checked along with the value.
    EXPECT_EQ(body["passflag"], 0);
    EXPECT_EQ(body["insertcnt0"], 2);
    EXPECT_EQ(body["editcnt0"], 0);
    EXPECT_EQ(body["delcnt0"], 0);

    // Names and values are two parallel lists, so this order must match masterfldcontent:
    // companyid is sixth here, and 7 is the sixth value there.
    QString columns = QStringLiteral("billsource,billdate,op_name,billtype,zdy1_name,companyid,kh_name,linkman,adr,"
                                     "zg_name,skr_name,ywy_name,department_name,skfs_name,m_remark,totalqty,totalamt,"
                                     "cnamt,");
    const QStringList boxes = [] {
        QStringList b;
        for (const char *box : core::kAmountBoxColumns)
            b << QString::fromLatin1(box);
        return b;
    }();
    // The amount boxes close the column list. Their values are not compared, since the content
    // check below stops after the amount in capitals.
    columns += boxes.join(QLatin1Char(','));
    EXPECT_EQ(QString::fromStdString(body["masterfldname"]), columns);
    const QString content = QString::fromStdString(body["masterfldcontent"]);
    EXPECT_TRUE(content.startsWith(QStringLiteral("0,'2026-03-01','管''理员',0,'甲',7,'客户''七','赵六','示范路1号',"
                                                  "'张三','李四','王五','销售部','现金','O''Brien',3,12.5,'") +
                                   CapitalsOf(12.5) + QStringLiteral("',")))
        << content.toStdString();

    // The next customer's receipt carries the same lines again, as inserts.
    BatchCustomer unnamed{4, 8, QString(), QString(), QString(), QString()};
    // The same snapshot goes in a second time; had the first call used up its pending rows, this
    // count would drop below 2.
    const Json second = Parse(PrepareBatchReceipt(m_batch, unnamed, snapshot).body);
    EXPECT_EQ(second["insertcnt0"], 2);
    EXPECT_EQ(second["insertdata0"], body["insertdata0"]);
    EXPECT_EQ(second["insertdata1"], body["insertdata1"]);
    // A customer without a name: no kh_name, still its id.
    const QString secondColumns = QString::fromStdString(second["masterfldname"]);
    EXPECT_FALSE(secondColumns.contains(QStringLiteral("kh_name")));
    // With the two names side by side, linkman and adr, which otherwise stand between them, are
    // shown to be left out when empty too.
    EXPECT_TRUE(secondColumns.contains(QStringLiteral("companyid,zg_name")));
    EXPECT_TRUE(QString::fromStdString(second["masterfldcontent"]).contains(QStringLiteral(",'甲',8,'张三',")));
    // The lines' values, quoted; amounts as the rule made them; no saleid.
    const QString cols0 = QString::fromStdString(body["insertdata0"][0]);
    // Element 0 of an insert entry holds the column names, element 1 the values.
    const QString vals0 = QString::fromStdString(body["insertdata0"][1]);
    EXPECT_FALSE(cols0.contains(QStringLiteral("saleid")));
    EXPECT_TRUE(vals0.contains(QStringLiteral("'项目''CP003'"))) << vals0.toStdString();
    // The commas on both sides keep a value such as 18.5 from matching.
    EXPECT_TRUE(vals0.contains(QStringLiteral(",8.5,"))) << vals0.toStdString();

    // The audit flag travels with every receipt of the batch.
    m_batch.passFlag = 1;
    // Only passFlag differs from the first call, so the change of failure text comes from it
    // alone.
    const PreparedReceiptSave audited = PrepareBatchReceipt(m_batch, seven, snapshot);
    EXPECT_EQ(Parse(audited.body)["passflag"], 1);
    EXPECT_EQ(audited.failureText, "审核失败！");
    EXPECT_EQ(first.failureText, "保存失败！");
    // The window's lines were never touched.
    EXPECT_EQ(m_lines.changeCount(), 2);
}

TEST_F(BatchReceiptSave, TheCustomersAreTakenFromTheirRowsInTheOrderGiven)
{
    core::MemTable list;
    list.create({Column("companyid", core::FieldKind::Int32), Column("name", core::FieldKind::WideText),
                 Column("linkman", core::FieldKind::WideText), Column("phone", core::FieldKind::WideText),
                 Column("adr", core::FieldKind::WideText)});
    for (int i = 0; i < 3; ++i) {
        list.append();
        list.setFieldValue(u"companyid", 10 + i);
        list.setFieldValue(u"name", QStringLiteral("客户%1").arg(i));
        // Only the middle row gets a phone, so the last check can tell that the text came from
        // that row.
        if (i == 1)
            list.setFieldValue(u"phone", QStringLiteral("0101"));
        list.post();
    }
    // Rows and numbers pair by position: row 2 with 3, row 0 with 1, row 7 with 8. A missing row
    // drops out together with its number, and the other pairs stay as they are.
    const QList<BatchCustomer> customers = BatchCustomersOf(list, {2, 0, 7}, {3, 1, 8});
    ASSERT_EQ(customers.size(), 2); // row 7 does not exist
    EXPECT_EQ(customers[0].companyId, 12);
    EXPECT_EQ(customers[0].number, 3);
    EXPECT_EQ(customers[0].name, "客户2");
    EXPECT_EQ(customers[1].companyId, 10);
    EXPECT_EQ(customers[1].number, 1);
    EXPECT_EQ(BatchCustomersOf(list, {1}, {2}).at(0).phone, "0101");
}

TEST(BatchReport, WhatTheOperatorIsToldAtTheEnd)
{
    EXPECT_EQ(BatchProgressText(1, 5), "正在保存第【1/5】份收据，请稍候......");
    struct Case
    {
        // In order: customers in the batch, requests made, receipts saved, names not reached, and
        // whether the notice has lines. {5, 3, 2} is one refusal among three requests, with two
        // customers never reached.
        BatchTally tally;
        QString message;
        bool disableSave;
    };
    // Fewer requests than customers gives the unfinished text; all requested but not all saved
    // gives no message; only a full count gives the success text and switches save off.
    const Case cases[] = {
        {{5, 5, 5, {}, false}, QStringLiteral("保存成功！请在收据查询中查看！"), true},
        // Refusals: the notice lists them, save stays on for a retry.
        {{5, 5, 4, {}, true}, QString(), false},
        // Ended early: never the success text, the customers not reached named.
        {{5, 2, 2, {QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("戊")}, false},
         QStringLiteral("批量保存未完成！已保存 2/5，以下客户未保存：\r\n丙、丁、戊"), false},
        {{5, 3, 2, {QStringLiteral("丁"), QStringLiteral("戊")}, true},
         QStringLiteral("批量保存未完成！已保存 2/5，以下客户未保存：\r\n丁、戊"), false},
        // Every request made, yet not every receipt saved and no line listed.
        {{2, 2, 1, {}, false}, QString(), false},
    };
    for (const Case &c : cases) {
        const BatchReport report = ReportBatch(c.tally);
        EXPECT_EQ(report.message, c.message) << c.tally.reached << "/" << c.tally.saved;
        EXPECT_EQ(report.disableSave, c.disableSave) << c.tally.reached << "/" << c.tally.saved;
    }
}

} // namespace
