// Printing against the reference server in-process: the demo company's
// templates synchronised, and receipts with real data exported as PDF.

#include "PrintingTestEnv.h"

#include "Database.h"
#include "ReceiptServer.h"

#include "printing/BillPrinting.h"
#include "printing/TemplateSync.h"

#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "core/TextHelpers.h"
#include "report/ReportExport.h"

#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

using namespace printing;
using namespace printingtest;

namespace {

class ReferenceServerPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = m_data.filePath(QStringLiteral("data"));
        server::Database db(folder.toStdString());
        db.open(true);
        server::ServerOptions options;
        options.dataFolder = folder.toStdString();
        options.port = 0;
        m_server = std::make_unique<server::ReceiptServer>(options);
        m_server->open();
        const int port = m_server->start();
        ASSERT_GT(port, 0);
        env.session->BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"), port, 8.2);
        env.session->SessionToken =
            QByteArray::fromStdString(m_server->openSession(env.session->accountid, env.session->opid));
        env.session->reg_name = QStringLiteral("演示科技有限公司");
        m_db = std::make_unique<server::Database>(folder.toStdString());
    }
    void TearDown() override
    {
        if (m_server)
            m_server->stop();
    }
    // A receipt of the demo company of the given kind: its id and customer.
    std::pair<qint64, QString> bill(int kind)
    {
        server::Connection c = m_db->account(1);
        server::Statement s = c.prepare("SELECT saleid, kh_name FROM ss_sale WHERE billtype = ?1 ORDER BY saleid");
        s.bind(1, kind);
        EXPECT_TRUE(s.step());
        return {s.integer(0), QString::fromStdString(s.text(1))};
    }
    QString syncDemoTemplates()
    {
        core::HttpClient client;
        const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("PR_Warn"), core::RequestHead());
        core::MemTable rows;
        EXPECT_TRUE(reply.Ok);
        EXPECT_TRUE(core::LoadTableFromReplyKey(rows, reply.Result, "datacontent"));
        return SyncPrintCfg(rows, client);
    }

    PrintEnv env;
    testsupport::TempDir m_data;
    std::unique_ptr<server::ReceiptServer> m_server;
    std::unique_ptr<server::Database> m_db;
};

TEST_F(ReferenceServerPrint, DemoTemplatesSynchroniseAndPrintRealReceiptsToPdf)
{
    ASSERT_EQ(syncDemoTemplates(), QString());
    QList<PrintTemplate> local;
    ASSERT_TRUE(PrintTemplateStore::receiptTemplates(-1, &local));
    ASSERT_EQ(local.size(), 2);
    // Current now: a second synchronisation changes nothing.
    ASSERT_EQ(syncDemoTemplates(), QString());
    QList<PrintTemplate> again;
    ASSERT_TRUE(PrintTemplateStore::receiptTemplates(-1, &again));
    EXPECT_EQ(again.size(), 2);

    for (const PrintTemplate &t : local) {
        const auto [id, customer] = bill(t.flag2);
        BillReport r;
        QString error;
        ASSERT_TRUE(r.loadTemplate(t, &error)) << error.toStdString();
        core::HttpClient client;
        ASSERT_TRUE(r.fetch(client, id, QString(), &error)) << error.toStdString();
        r.fillTitle();
        ASSERT_TRUE(r.prepare(false, &error)) << error.toStdString();
        const QString pdf = env.appDir.filePath(QStringLiteral("bill%1.pdf").arg(t.flag2));
        ASSERT_TRUE(report::ExportReport(r.report().prepared(), report::ExportFormat::Pdf, pdf, &error))
            << error.toStdString();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        // A long text may break over two lines of the text layer.
        EXPECT_TRUE(QString(content).remove(QRegularExpression(QStringLiteral("\\s"))).contains(customer))
            << t.printFile.toStdString() << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral("演示科技有限公司收据"))) << content.toStdString();
        // The image exports of the same pages.
        const QString png = env.appDir.filePath(QStringLiteral("bill%1.png").arg(t.flag2));
        ASSERT_TRUE(report::ExportReport(r.report().prepared(), report::ExportFormat::Png, png, &error));
        EXPECT_FALSE(QImage(png).isNull());
    }
}

} // namespace
