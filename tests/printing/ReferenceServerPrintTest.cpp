// Printing against the reference server in-process: the demo company's
// templates synchronised, and receipts with real data exported as PDF.

#include "PrintingTestEnv.h"
#include "PrivatePrintQueue.h"

#include "Database.h"
#include "ReceiptServer.h"

#include "printing/BillPrinting.h"
#include "printing/TemplateSync.h"

#include "core/HttpClient.h"
#include "core/ServerRequest.h"
#include "core/TextHelpers.h"
#include "report/PagePainter.h"
#include "report/ReportExport.h"
#include "report/ReportPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

using namespace printing;
using namespace printingtest;

namespace {

// Replaces the recording server of PrintEnv with a real one running in this process on a temporary
// data folder. Tests reach it over HTTP as the client does, and read the expected values directly
// from the same data through m_db.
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
        // Port 0 lets the system pick a free one; start() returns the port actually in use, which
        // goes into the base URL.
        options.port = 0;
        m_server = std::make_unique<server::ReceiptServer>(options);
        m_server->open();
        const int port = m_server->start();
        ASSERT_GT(port, 0);
        // Overwrites the address PrintEnv put into the session, so from here on requests go to the
        // reference server.
        env.session->BaseUrl =
            core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("8.2"));
        // The token is opened for the session's own account and operator, both 1 from PrintEnv, so
        // requests need no login step.
        env.session->SessionToken =
            QByteArray::fromStdString(m_server->openSession(env.session->accountid, env.session->opid));
        // The printed receipt is later searched for this name followed by 收据.
        env.session->reg_name = QStringLiteral("演示科技有限公司");
        m_db = std::make_unique<server::Database>(folder.toStdString());
    }
    void TearDown() override
    {
        // The pointer is still null if SetUp ended before creating the server.
        if (m_server)
            m_server->stop();
    }
    // A receipt of the demo company of the given kind: its id and customer.
    std::pair<qint64, QString> bill(int kind)
    {
        // Account 1 is the one the session is set to, so the client can fetch the same receipt.
        server::Connection c = m_db->account(1);
        // Ordered by id and read for one row only, so each run gets the same receipt.
        server::Statement s = c.prepare("SELECT saleid, kh_name FROM ss_sale WHERE billtype = ?1 ORDER BY saleid");
        s.bind(1, kind);
        EXPECT_TRUE(s.step());
        return {s.integer(0), QString::fromStdString(s.text(1))};
    }
    // Takes the path of the client: asks PR_Warn, loads the table under datacontent and hands its
    // rows to SyncPrintCfg. The tests take an empty return as success, any text as a failure.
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
    // Declared before the server and the database, so both are gone before the folder they work in
    // is removed.
    testsupport::TempDir m_data;
    std::unique_ptr<server::ReceiptServer> m_server;
    std::unique_ptr<server::Database> m_db;
};

// Goes from synchronising to finished files for each local template, and checks the text in the
// PDF rather than its looks. The drawing is compared in the print queue test below.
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
        // The template's kind doubles as the bill type, so each template prints a receipt of the
        // kind it was made for.
        const auto [id, customer] = bill(t.flag2);
        BillReport r;
        QString error;
        // The steps build on each other: the template first, then the receipt's data, then the
        // title, and prepare() last, since the exports below read only the prepared pages.
        ASSERT_TRUE(r.loadTemplate(t, &error)) << error.toStdString();
        core::HttpClient client;
        ASSERT_TRUE(r.fetch(client, id, QString(), &error)) << error.toStdString();
        r.fillTitle();
        ASSERT_TRUE(r.prepare(false, &error)) << error.toStdString();
        const QString pdf = env.appDir.filePath(QStringLiteral("bill%1.pdf").arg(t.flag2));
        ASSERT_TRUE(report::ExportReport(r.report().prepared(), report::ExportFormat::Pdf, pdf, &error))
            << error.toStdString();
        QProcess text;
        // The final "-" sends the text to standard output, so no second file is needed.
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
        // Reading the file back shows that it holds a decodable image, not merely that the export
        // reported success.
        EXPECT_FALSE(QImage(png).isNull());
    }
}

// Mean difference of two grey images (0..255), both reduced to a quarter of
// the first one's size so that the fonts' edge shading does not count, only
// where the ink lies.
double MeanDifference(const QImage &a, const QImage &b)
{
    // For example, 400 x 200 pixels become 100 x 50. Scaling b to the size of a gives equal rows
    // and columns even when the two differ by a pixel or two.
    const QSize size = a.size() / 4;
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8).scaled(size, Qt::IgnoreAspectRatio,
                                                                          Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(size, Qt::IgnoreAspectRatio,
                                                                          Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        // Rows are fetched one by one because QImage pads each to a multiple of four bytes; the
        // pixels are not one continuous run.
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(int(p[col]) - int(q[col]));
    }
    // Divided by the pixel count, so the result does not depend on the size: black against white
    // gives 255, and half the pixels black against white gives 127.5.
    return sum / (double(x.width()) * x.height());
}

// Returns what pdfinfo prints about the file. If the tool gives nothing the text is empty, and the
// callers' pattern checks then fail.
QString PdfInfo(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

// Follows one receipt through CUPS and checks the outcome in three steps: paper size and page
// count, likeness to the engine's drawing, and position on the sheet.
TEST_F(ReferenceServerPrint, AReceiptPrintsThroughARealPrintQueueAsTheEngineDrawsIt)
{
    PrivatePrintQueue queue;
    // A machine without a usable scheduler skips the test with the reason rather than failing it.
    if (!queue.started())
        GTEST_SKIP() << "no print queue: " << queue.reason().toStdString();
    // The client library finds the scheduler here (read at its first use, which is below).
    qputenv("CUPS_SERVER", queue.socketPath().toLocal8Bit());

    ASSERT_EQ(syncDemoTemplates(), QString());
    QList<PrintTemplate> local;
    ASSERT_TRUE(PrintTemplateStore::receiptTemplates(0, &local));
    ASSERT_FALSE(local.isEmpty());
    const auto [id, customer] = bill(0);
    BillReport r;
    QString error;
    ASSERT_TRUE(r.loadTemplate(local.first(), &error)) << error.toStdString();
    core::HttpClient client;
    ASSERT_TRUE(r.fetch(client, id, QString(), &error)) << error.toStdString();
    r.fillTitle();
    ASSERT_TRUE(r.prepare(false, &error)) << error.toStdString();
    const report::PreparedReport &prepared = r.report().prepared();
    ASSERT_FALSE(prepared.pages.isEmpty());

    // Straight to the printer the template names, on the receipt's own paper.
    report::PageSetup page = r.report().reportTemplate().page;
    // Only the printer name is replaced in this copy; paper, size and orientation stay those of
    // the template.
    page.printer = QString::fromLatin1(PrivatePrintQueue::kQueue);
    // The size check further down means something only for a custom paper: a standard one could
    // come out right from the queue's default.
    ASSERT_EQ(page.paper, "Custom");
    QPrinter printer(QPrinter::HighResolution);
    report::SetupPrinter(printer, page);
    // Checked before painting, so that a queue Qt did not accept is noticed here and not as a
    // missing job later.
    ASSERT_EQ(printer.printerName(), page.printer);
    printer.setDocName(QStringLiteral("receipt-%1").arg(id));
    ASSERT_TRUE(report::PaintToPrinter(prepared, printer, &error)) << error.toStdString();
    // Painting only hands the job over; the file appears once the scheduler has run its filters.
    ASSERT_TRUE(queue.waitForJob()) << queue.log().toStdString();

    // The queue's PDF: the receipt's page size and page count.
    const QString info = PdfInfo(queue.outputPath());
    // Captures the two numbers of a line such as "Page size: 595 x 842 pts", width first.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // A landscape receipt may come out as a portrait sheet with the page turned.
    const double mmToPt = 72.0 / 25.4;
    // Long side is compared with long side and short with short, so a turned sheet still matches.
    // At 72 points per 25.4 mm, 210 mm is about 595.3 points; the tolerance of 2 points is about
    // 0.7 mm.
    const double longSide = std::max(page.pageWidth(), page.pageHeight()) * mmToPt;
    const double shortSide = std::min(page.pageWidth(), page.pageHeight()) * mmToPt;
    const double width = size.captured(1).toDouble();
    const double height = size.captured(2).toDouble();
    EXPECT_NEAR(std::max(width, height), longSide, 2.0) << info.toStdString();
    EXPECT_NEAR(std::min(width, height), shortSide, 2.0) << info.toStdString();
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_EQ(pages.captured(1).toInt(), prepared.pages.size());

    // Its first page drawn as pixels matches the engine's own drawing of it.
    const double dpi = 60;
    const QString raster = env.appDir.filePath(QStringLiteral("queue-page"));
    QProcess toPng;
    // With -singlefile no page number is added to the name, so the result is queue-page.png, as
    // read below.
    toPng.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-l"), QStringLiteral("1"), queue.outputPath(), raster});
    ASSERT_TRUE(toPng.waitForFinished(60000));
    const QImage printed(raster + QStringLiteral(".png"));
    ASSERT_FALSE(printed.isNull());
    const QImage drawn = report::RenderPage(prepared.pages.first(), dpi);
    QImage blank(drawn.size(), QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    // The difference to an empty sheet measures how much is printed, and serves as the yardstick
    // for the comparison below. A page with 1 % of its area black would give 2.55 and fail the
    // next check.
    const double ink = MeanDifference(drawn, blank);
    ASSERT_GT(ink, 3.0); // the page is not empty
    // The sheet as it came out, turned back where the queue turned it.
    QList<QImage> candidates;
    // Equal orientation means the sheet was not turned. Otherwise the direction is unknown, so
    // both quarter turns are tried and the better match is kept.
    if ((printed.width() > printed.height()) == (drawn.width() > drawn.height()))
        candidates << printed;
    else
        candidates << printed.transformed(QTransform().rotate(90)) << printed.transformed(QTransform().rotate(-90));
    // Starts at the largest mean difference possible, so a candidate has to come below it to be
    // taken.
    double difference = 255;
    QImage best;
    for (const QImage &candidate : candidates) {
        // Page sizes are rounded to whole pixels separately on each side, hence the two pixels of
        // tolerance.
        EXPECT_NEAR(candidate.width(), drawn.width(), 2);
        EXPECT_NEAR(candidate.height(), drawn.height(), 2);
        const double d = MeanDifference(drawn, candidate);
        if (d < difference) {
            difference = d;
            best = candidate;
        }
    }
    // Relative to the ink, because a sparse page differs little even from an empty one: with an
    // ink value of 10 the difference must stay below 3.5.
    EXPECT_LT(difference, ink * 0.35) << "difference " << difference << ", ink " << ink;
    // And it lies where the engine put it: moved by 2 pixels either way it matches worse.
    const QImage &sheet = best;
    // At 60 dpi two pixels are about 0.85 mm. All four directions must match worse, so the best
    // position lies between them.
    for (const QPoint shift : {QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)}) {
        QImage moved(drawn.size(), QImage::Format_RGB32);
        // The strip uncovered by the shift must be white like paper, or it would count as ink.
        moved.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read for the comparison.
            QPainter painter(&moved);
            painter.drawImage(shift, sheet);
        }
        EXPECT_GT(MeanDifference(drawn, moved), difference) << shift.x() << "," << shift.y();
    }
}

} // namespace
