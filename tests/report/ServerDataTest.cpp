// The factory samples printed from the reference server's demo data: the
// print data sets come from PR_Print as the client receives them.
#if RECEIPT_HAVE_SERVER

#include "ReceiptFixture.h"

#include "ReceiptServer.h"
#include "core/AmountRules.h"
#include "core/DataSetPayload.h"
#include "core/MemTable.h"
#include "report/ExpressionEditor.h"
#include "report/MemTableDataSet.h"
#include "report/PagePainter.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "support/TempDir.h"

#include <QImage>
#include <QProcess>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace report;

namespace {

// Starts a server with demo data for each test and asks it for print data in-process. GoogleTest
// makes a new fixture object per test, so each has its own data folder.
class ServerData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Requests go straight to handle(), so the tests need no network connection.
        server::ServerOptions options;
        options.dataFolder = m_dir.filePath(QStringLiteral("data")).toStdString();
        options.demo = true;
        options.port = 0;
        m_server = std::make_unique<server::ReceiptServer>(options);
        m_server->open();
    }

    // What the print routine does for one data set: PR_Print, then the payload into a memory table.
    bool fetch(int kind, int index, long long billId, core::MemTable &table)
    {
        // The request picks its data through flag1 (kind), flag2 (data set: 0 for the header, 1
        // for the lines) and tbid (the bill).
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["loginflag"] = "0";
        body["accountid"] = 1;
        body["opid"] = 1;
        body["flag"] = 0;
        body["flag1"] = kind;
        body["flag2"] = index;
        body["tbid"] = billId;
        body["condition"] = "";
        const auto reply = nlohmann::ordered_json::parse(m_server->handle("PR_Print", body.dump(), "Bearer " + m_server->openSession(1, 1)));
        // The answer is the first element of the array held by the reply's first member, whatever
        // that member is called.
        const auto &result = reply.begin().value()[0];
        // A message from the server means no data. This is returned quietly, without failing the
        // test, because firstBill tries ids that may not exist.
        if (result.value("msg", std::string()) != "")
            return false;
        // Has to stay a named variable: the view passed to the loader points into it and copies
        // nothing. A payload that cannot be loaded does count as a test failure, unlike a server
        // message.
        const std::string content = result.value("datacontent", std::string());
        QString error;
        const bool ok = core::LoadDataSetPayload(QByteArrayView(content.data(), qsizetype(content.size())), table, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }

    // Tries ids 1 to 49 and returns the first bill of the wanted shape, or 0 if there is none.
    // Type 0 wants more than one product line, other values want at most one.
    long long firstBill(int billType)
    {
        core::MemTable header;
        for (long long id = 1; id < 50; ++id) {
            if (fetch(0, 0, id, header) && header.rowCount() == 1) {
                core::MemTable lines;
                fetch(0, 1, id, lines);
                // Both sides are conditions: with billType 0 and three lines it is true == true
                // and the id is returned; with billType 1 the same bill gives false == true and
                // the search goes on.
                if ((billType == 0) == (lines.rowCount() > 1))
                    return id;
            }
        }
        return 0;
    }

    // Declared before the server so that it is destroyed after it, keeping the data folder in
    // place until the server is gone.
    testsupport::TempDir m_dir;
    std::unique_ptr<server::ReceiptServer> m_server;
};

TEST_F(ServerData, SamplesPrintARealReceipt)
{
    const long long bill = firstBill(0);
    ASSERT_GT(bill, 0);
    core::MemTable header, lines;
    ASSERT_TRUE(fetch(0, 0, bill, header));
    ASSERT_TRUE(fetch(0, 1, bill, lines));
    // These wrap the tables by pointer, so header and lines have to stay alive through both
    // samples.
    MemTableDataSet headerSet(&header), lineSet(&lines);

    for (const char *sample : {"Sample_Receipt_Y.fr3", "Sample_Receipt_N.fr3"}) {
        Report report;
        QString error;
        ASSERT_TRUE(report.loadFromFile(SamplePath(QString::fromLatin1(sample)), &error)) << error.toStdString();
        report.setDataSet(0, &headerSet);
        report.setDataSet(1, &lineSet);
        // Set before prepare, so a single pass already carries the title.
        ASSERT_TRUE(report.setObjectText(QStringLiteral("Title"), QStringLiteral("演示科技有限公司收据")));
        ASSERT_TRUE(report.prepare(false, &error)) << error.toStdString();
        EXPECT_TRUE(report.warnings().isEmpty()) << sample << report.warnings().join('\n').toStdString();
        const PreparedPage &page = report.prepared().pages.first();
        // Texts are gathered from the first page, so the checks do not depend on the order of the
        // items.
        QStringList texts;
        for (const auto &it : page.items)
            texts << it.text;
        const QString customer = header.fieldValue(u"客户名称").toString();
        const double total = header.fieldValue(u"金额合计").toDouble();
        ASSERT_FALSE(customer.isEmpty());
        EXPECT_TRUE(texts.contains(QStringLiteral("客户名称：") + customer)) << sample;
        EXPECT_TRUE(texts.contains(core::AmountToCN(total))) << sample;
        EXPECT_TRUE(texts.contains(QStringLiteral("演示科技有限公司收据")));
        // Product names are expected just from the _Y sample.
        if (QByteArray(sample).contains("_Y")) {
            EXPECT_TRUE(texts.contains(lines.value(0, lines.fieldIndex(u"商品名称")).toString()));
        }

        testsupport::TempDir out;
        const QString pdf = out.filePath(QStringLiteral("r.pdf"));
        ASSERT_TRUE(ExportPdf(report.prepared(), pdf, &error)) << error.toStdString();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        // Whitespace is dropped because the extraction may break a text up between characters.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression("\\s"));
        EXPECT_TRUE(text.contains(core::AmountToCN(total))) << text.toStdString();
        EXPECT_TRUE(text.contains(customer));
        ASSERT_TRUE(ExportReport(report.prepared(), ExportFormat::Png, out.filePath("r.png"), &error));
        EXPECT_FALSE(QImage(out.filePath("r.png")).isNull());
    }
}

// Bill id 0 returns tables with columns but no rows, which is what designing a template needs:
// field names to choose from without a receipt.
TEST_F(ServerData, DesignModeKnowsTheFieldsWithoutRows)
{
    core::MemTable header, lines;
    ASSERT_TRUE(fetch(0, 0, 0, header));
    ASSERT_TRUE(fetch(0, 1, 0, lines));
    EXPECT_EQ(header.rowCount(), 0);
    MemTableDataSet headerSet(&header), lineSet(&lines);
    Report report;
    QString error;
    ASSERT_TRUE(report.loadFromFile(SamplePath(QStringLiteral("Sample_Receipt_Y.fr3")), &error));
    report.setDataSet(0, &headerSet);
    report.setDataSet(1, &lineSet);
    // The editor takes its field list from the data sets attached above, so it is created after
    // them.
    ExpressionEditor editor(report, QString());
    // Fields from both data sets are looked for, at any depth of the tree, hence the recursive
    // match.
    for (const char *field : {"单据编号", "收款日期", "客户名称", "商品名称", "qy1"})
        EXPECT_FALSE(editor.itemTree()->findItems(QString::fromUtf8(field), Qt::MatchExactly | Qt::MatchRecursive).isEmpty())
            << field;
    // With no rows the template still prepares: one page, no lines.
    ASSERT_TRUE(report.prepare(false, &error)) << error.toStdString();
    EXPECT_EQ(report.prepared().pages.size(), 1);
    EXPECT_TRUE(report.warnings().isEmpty()) << report.warnings().join('\n').toStdString();
}

} // namespace

#endif
