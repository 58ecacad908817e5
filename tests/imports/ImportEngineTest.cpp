/*
 * Runs ImportEngine against a scripted HTTP server and a session that points at a temporary
 * directory, then checks what was sent, what was reported and what reached the error log. Product
 * and customer rows are judged by the request bodies the server recorded, receipt rows by what a
 * recording sink was handed. Most tests call run, which has its results ready on return; two call
 * start, where a worker does the run and the test has to pump events or wait for it. Sheet rows
 * count from 2 throughout, because row 1 holds the headings, while entries reported by a receipt
 * sink carry the receipt's own number.
 */
#include "imports/ImportEngine.h"

#include "ResultTexts.h"
#include "core/ClientSession.h"
#include "core/ErrorLog.h"
#include "coreui/HandOff.h"

#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <QSemaphore>
#include <QThread>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

using namespace imports;
using importstest::EntryTexts;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using testsupport::TempDir;
using Json = nlohmann::ordered_json;

namespace {

// None of these headings carries a star, though the captions for 产品编号 and 产品名称 do, so mappings
// built from them also rely on AutoMatch accepting a starred caption for a plain heading.
QStringList ProductHeadings()
{
    return {QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("单位"), QStringLiteral("单价")};
}

// Begins with every product caption unmatched and lets AutoMatch fill the four that have a
// heading, at columns 0 to 3. Captions still unmatched stay in the mapping but are left out of the
// request.
Mapping ProductMapping()
{
    Mapping mapping = EmptyMapping(ProductsKind);
    AutoMatch(mapping, ProductHeadings());
    return mapping;
}

// A receipt import that keeps what it was given and answers from a script.
class RecordingSink : public ReceiptRowSink
{
public:
    // Kept apart from the sink because the factory gives the sink away as a unique_ptr; the test
    // reads the log after the run, so it must own it and keep it alive until the run is over.
    struct Log
    {
        // The sink never writes kind or mapping. They hold their defaults unless a test's factory
        // stores what the engine passed to it.
        int kind = -1;
        Mapping mapping;
        QList<QStringList> rows;
        QList<int> rowNumbers;
        // Counted rather than flagged, so that a second finish shows up as well as a missing one.
        // Check it together with end, whose default LastRow looks the same as a regular finish.
        int finishes = 0;
        ReceiptRowSink::RunEnd end = ReceiptRowSink::RunEnd::LastRow;
        std::function<void(int rowNumber)> onRow; // runs in addRow, on the run's thread
    };
    explicit RecordingSink(Log *log) : m_log(log) {}
    // The row is recorded before the callback and before the throw, so a row that blocks or fails
    // still appears in rowNumbers and still counts towards the receipt left open.
    void addRow(const QStringList &cells, int rowNumber, const Report &report) override
    {
        m_log->rows.append(cells);
        m_log->rowNumbers.append(rowNumber);
        if (m_log->onRow)
            m_log->onRow(rowNumber);
        if (cells.value(0) == QStringLiteral("throw"))
            throw std::runtime_error("明细表不能打开");
        // Every second row completes a receipt.
        const int count = static_cast<int>(m_log->rows.size());
        // The first field of ImportResult means failed. Row 2 completes receipt 1 as a success,
        // row 4 completes receipt 2 as a failure with a reason, and later pairs succeed again. Odd
        // rows report nothing.
        if (count % 2 == 0)
            report(ImportResult{count == 4, count / 2, count == 4 ? QStringLiteral("客户名称为空！") : QString()});
    }
    // An odd row count means a receipt is still open, and it is reported here as failed: five rows
    // give 5 / 2 + 1 = receipt 3. The text tells whether the sheet ran out or the run was stopped.
    // With an even count there is nothing to report.
    void finish(RunEnd end, const Report &report) override
    {
        ++m_log->finishes;
        m_log->end = end;
        const int count = static_cast<int>(m_log->rows.size());
        if (count % 2 == 1)
            report(ImportResult{true, count / 2 + 1,
                                end == RunEnd::LastRow ? QStringLiteral("明细行数超出工作表！") : QStringLiteral("收据未保存！")});
    }

private:
    Log *m_log;
};

class ImportEngineTest : public ::testing::Test
{
protected:
    // The accountid 1 and opid 3 set here come back in the expected request bodies and in the
    // [0_1_3] part of the expected log lines, so changing them means changing those texts too.
    void SetUp() override
    {
        m_session->AppDir = m_dir.path();
        m_session->BaseUrl = m_server.baseUrl();
        m_session->accountid = 1;
        m_session->opid = 3;
    }

    // The rows are data rows only, without the heading row; the engine reports rows[0] as row 2.
    ImportRunSetup productSetup(const QList<QStringList> &rows) const
    {
        ImportRunSetup setup;
        setup.kind = ProductsKind;
        setup.mapping = ProductMapping();
        setup.rows = rows;
        return setup;
    }

    // The lines of today's error log.
    QStringList logLines() const
    {
        // An empty result is how the tests ask whether nothing was logged, so a log without bytes
        // gives an empty list and not an error.
        const QByteArray bytes = TempDir::read(core::ErrorLogFilePath(QDate::currentDate()));
        if (bytes.isEmpty())
            return {};
        // The log is UTF-16LE text. The two bytes cut off are the one code unit ahead of the first
        // line, and skipping empty parts drops the piece that follows the last line end.
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return QString(decoder.decode(bytes.mid(2))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Members are destroyed in reverse order, so the session outlives the directory and the server
    // whose path and address SetUp wrote into it.
    testsupport::ScopedSession m_session;
    TempDir m_dir;
    RecordingHttpServer m_server;
};

} // namespace

// The limit is the character code, not whether Unicode calls it a space: everything up to U+0020
// goes, including control characters such as 0x01, while the ideographic space U+3000 stays.
// QString::trimmed would treat both differently, so it can't stand in for TrimCell. Blanks inside
// the text are kept.
TEST(ImportCells, TrimRemovesOnlyCharactersUpToBlank)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("  A01  "), QStringLiteral("A01")},
        {QStringLiteral("\tA 01\r\n"), QStringLiteral("A 01")},
        {QString(QChar(0x01)) + QStringLiteral("x") + QChar(0x1F), QStringLiteral("x")},
        {QString(QChar(0x3000)) + QStringLiteral("产品") + QChar(0x3000), QString(QChar(0x3000)) + QStringLiteral("产品") + QChar(0x3000)},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrimCell(c.in), c.out) << c.in.toStdString();
}

TEST_F(ImportEngineTest, SendsOneInputDataPerRowWithTheMappedFieldsOnly)
{
    Mapping mapping = ProductMapping();
    // An optional field the operator left unmatched is not sent.
    mapping[7].column = -1;
    // Column and heading are cleared together, the same state AutoMatch leaves for a field without
    // a match. Entry 7 is 单位, so three of the four matched fields remain and fldcnt below is 3.
    mapping[7].columnHeading.clear();
    ImportRunSetup setup = productSetup({{QStringLiteral(" A01 "), QStringLiteral("铅笔\t"), QStringLiteral("支"), QStringLiteral("1.5")},
                                         {QStringLiteral("A02"), QStringLiteral("\"橡皮\"")}});
    setup.mapping = mapping;
    ImportEngine engine;
    engine.run(setup);

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The base URL starts with the server's own URL; cutting that off leaves the path prefix that
    // the recorded request path begins with.
    EXPECT_EQ(requests[0].Path, m_server.baseUrl().mid(m_server.url().size()).toStdString() + "AA_InputData/");
    // Pure ASCII on the wire, keys in the protocol's order.
    const Json first = Json::parse(requests[0].Body);
    // ordered_json compares objects as sequences, so two swapped keys fail this comparison even
    // when all values agree. The cells are expected trimmed: " A01 " arrives as "A01", and 支 is
    // missing because its field was unmatched.
    const Json expectedFirst = {{"loginflag", "0"}, {"accountid", 1}, {"opid", 3}, {"inflag", 0}, {"fldcnt", 3},
                                {"rowindex", 2},
                                {"inputfld", {"*产品编号", "*产品名称", "单价"}},
                                {"inputdata", {"A01", "铅笔", "1.5"}}};
    EXPECT_EQ(first, expectedFirst);
    EXPECT_EQ(requests[0].Body.find_first_of("\x80\xFF"), std::string::npos);
    // Parsing would hide how the characters were written, so the raw body is searched for the
    // escapes, which use upper-case hex digits.
    EXPECT_NE(requests[0].Body.find(R"("inputfld":["*\u4EA7\u54C1\u7F16\u53F7",)"), std::string::npos)
        << requests[0].Body;
    // A short row sends empty cells for the columns it lacks.
    const Json second = Json::parse(requests[1].Body);
    EXPECT_EQ(second["rowindex"], 3);
    EXPECT_EQ(second["inputdata"], Json({"A02", "\"橡皮\"", ""}));
    EXPECT_EQ(EntryTexts(engine.successes()), QStringList({QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)")}));
    EXPECT_TRUE(engine.failures().isEmpty());
}

TEST_F(ImportEngineTest, CustomerAndSecondProductKindTravelAsInflag)
{
    for (int kind : {ProductsKind1, CustomersKind}) {
        // Each pass expects exactly one request, so those of the kind before have to go first.
        m_server.clearRequests();
        ImportRunSetup setup;
        setup.kind = kind;
        setup.mapping = EmptyMapping(kind);
        // Both kinds get the same two headings, and each mapping picks up only the caption its own
        // list contains: customers take column 0, products column 1. The starred heading matches
        // the starred caption directly.
        AutoMatch(setup.mapping, {QStringLiteral("*客户名称"), QStringLiteral("产品名称")});
        setup.rows = {{QStringLiteral("甲公司"), QStringLiteral("铅笔")}};
        ImportEngine engine;
        engine.run(setup);
        ASSERT_EQ(m_server.requestCount(), 1u);
        const Json body = Json::parse(m_server.lastRequest().Body);
        EXPECT_EQ(body["inflag"], kind);
        EXPECT_EQ(body["inputfld"], Json({kind == CustomersKind ? "*客户名称" : "*产品名称"}));
        EXPECT_EQ(body["inputdata"], Json({kind == CustomersKind ? "甲公司" : "铅笔"}));
    }
}

TEST_F(ImportEngineTest, RefusedRowInTheMiddleIsReportedWithItsRowAndLogged)
{
    // Replies are used up in order, one for each row. An empty msg means the row was accepted; any
    // other text is the reason, which the entry shows straight after the row number.
    m_server.enqueue(ScriptedReply::Envelope({{"msg", ""}}));
    m_server.enqueue(ScriptedReply::Envelope({{"msg", "产品编号已存在！"}}));
    m_server.enqueue(ScriptedReply::Envelope({{"msg", ""}}));
    ImportEngine engine;
    QSignalSpy progress(&engine, &ImportEngine::rowDone);
    QSignalSpy started(&engine, &ImportEngine::runStarted);
    engine.run(productSetup({{QStringLiteral("A01"), QStringLiteral("a")},
                             {QStringLiteral("A02"), QStringLiteral("b")},
                             {QStringLiteral("A03"), QStringLiteral("c")}}));

    EXPECT_EQ(EntryTexts(engine.successes()), QStringList({QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(4)")}));
    EXPECT_EQ(EntryTexts(engine.failures()), QStringList({QStringLiteral("导入失败！行(3)产品编号已存在！")}));
    ASSERT_EQ(started.size(), 1);
    // runStarted carries the number of rows to come, and rowDone is emitted for refused rows too,
    // so a progress display reaches its end whatever the server answers.
    EXPECT_EQ(started.at(0).at(0).toInt(), 3);
    EXPECT_EQ(progress.size(), 3);
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 1);
    // Only the end of the line is compared, since its beginning is not fixed by the test. The two
    // accepted rows leave no trace in the log.
    EXPECT_TRUE(log.at(0).endsWith(QStringLiteral("[C_10000] [0_1_3] 导入失败！行(3)产品编号已存在！"))) << log.at(0).toStdString();
}

TEST_F(ImportEngineTest, HeaderOnlySheetSendsNothingAndLogsNothing)
{
    ImportEngine engine;
    QSignalSpy started(&engine, &ImportEngine::runStarted);
    QSignalSpy finished(&engine, &ImportEngine::runFinished);
    // Even without rows the run announces itself with a total of 0 and then finishes, so a
    // listener that waits for runFinished is not left hanging.
    engine.run(productSetup({}));
    EXPECT_EQ(m_server.requestCount(), 0u);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.at(0).at(0).toInt(), 0);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(engine.successes().isEmpty());
    EXPECT_TRUE(engine.failures().isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ImportEngineTest, AllEmptyRowIsStillSent)
{
    ImportEngine engine;
    // A row of blanks is neither skipped nor taken as the end of the sheet. Its single blank is
    // trimmed away, and the four matched fields go out as four empty strings.
    engine.run(productSetup({{QString(), QString()}, {QStringLiteral(" "), QString()}}));
    ASSERT_EQ(m_server.requestCount(), 2u);
    EXPECT_EQ(Json::parse(m_server.lastRequest().Body)["inputdata"], Json({"", "", "", ""}));
}

TEST_F(ImportEngineTest, UnreachableServerFailsEveryRowWithTheTransportError)
{
    m_session->BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"),
                                           QString::number(testsupport::DeadPort()), QStringLiteral("8.2"));
    // The run does not give up after the first failed connection: each row is tried, gets its own
    // entry and its own log line. The wording comes from the transport, so the test only asks that
    // there is some.
    ImportEngine engine;
    engine.run(productSetup({{QStringLiteral("A01")}, {QStringLiteral("A02")}}));
    ASSERT_EQ(engine.failures().size(), 2);
    EXPECT_TRUE(engine.successes().isEmpty());
    for (const ImportResult &failure : engine.failures())
        EXPECT_FALSE(failure.text.isEmpty()) << "the entry names why";
    EXPECT_EQ(engine.failures().at(1).number, 3);
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(ImportEngineTest, ReplyThatIsNoEnvelopeCountsAsFailed)
{
    // Success needs a reply of the right shape, not merely the absence of an error. The second
    // reply has an empty msg, which would mean accepted, but its result is an object and so it
    // fails. The last one is well formed, yet its msg only repeats the entry's prefix; it is not
    // added again, so the entry reads 导入失败！行(7) with nothing after it.
    const ScriptedReply replies[] = {
        ScriptedReply::Raw("<html>502 Bad Gateway</html>", 502),
        ScriptedReply::Raw(R"({"result":{"msg":""}})"),
        ScriptedReply::Raw(R"({"result":[]})"),
        ScriptedReply::Raw(""),
        ScriptedReply::Envelope({{"other", "x"}}),
        ScriptedReply::Envelope({{"msg", "导入失败！"}}),
    };
    for (const ScriptedReply &reply : replies)
        m_server.enqueue(reply);
    QList<QStringList> rows;
    for (int i = 0; i < 6; ++i)
        rows.append({QStringLiteral("A%1").arg(i)});
    ImportEngine engine;
    engine.run(productSetup(rows));
    EXPECT_TRUE(engine.successes().isEmpty());
    EXPECT_EQ(EntryTexts(engine.failures()),
              QStringList({QStringLiteral("导入失败！行(2)"), QStringLiteral("导入失败！行(3)"), QStringLiteral("导入失败！行(4)"),
                           QStringLiteral("导入失败！行(5)"), QStringLiteral("导入失败！行(6)"), QStringLiteral("导入失败！行(7)")}));
}

TEST_F(ImportEngineTest, ReceiptRowsGoToTheReceiptImportInOrder)
{
    RecordingSink::Log log;
    ImportRunSetup setup;
    setup.kind = ReceiptsWithItemsKind;
    setup.mapping = EmptyMapping(ReceiptsWithItemsKind);
    AutoMatch(setup.mapping, {QStringLiteral("明细行数"), QStringLiteral("客户名称"), QStringLiteral("房租")});
    // Five rows make two full pairs and one left over. Rows 2 and 3 become receipt 1, rows 4 and 5
    // receipt 2, and row 6 leaves receipt 3 open for finish to report. The blank row 5 is handed
    // over like the others.
    setup.rows = {{QStringLiteral(" 2 "), QStringLiteral("甲\t")}, {QString(), QString(), QStringLiteral("100")},
                  {QStringLiteral("2")}, {QString()}, {QStringLiteral("1")}};
    // A factory in the setup is what this run uses; the registered one only matters when the setup
    // has none. The log is captured by reference and must outlive the run.
    setup.receiptSinkFactory = [&log](int kind, const Mapping &mapping) {
        log.kind = kind;
        log.mapping = mapping;
        return std::make_unique<RecordingSink>(&log);
    };
    ImportEngine engine;
    engine.run(setup);

    EXPECT_EQ(m_server.requestCount(), 0u) << "receipt rows send nothing themselves";
    EXPECT_EQ(log.kind, ReceiptsWithItemsKind);
    EXPECT_EQ(log.mapping.at(16).columnHeading, QString()) << "项目1 not among the headings";
    EXPECT_EQ(log.mapping.at(0).column, 0);
    EXPECT_EQ(log.rowNumbers, QList<int>({2, 3, 4, 5, 6}));
    // Unlike product and customer cells, receipt cells are not trimmed by the engine; the sink
    // receives the blanks and the tab and has to deal with them itself.
    EXPECT_EQ(log.rows.at(0), QStringList({QStringLiteral(" 2 "), QStringLiteral("甲\t")})) << "cells as read";
    EXPECT_EQ(log.finishes, 1);
    EXPECT_EQ(log.end, ReceiptRowSink::RunEnd::LastRow);
    EXPECT_EQ(EntryTexts(engine.successes()), QStringList({QStringLiteral("导入成功！行(1)")}));
    EXPECT_EQ(EntryTexts(engine.failures()), QStringList({QStringLiteral("导入失败！行(2)客户名称为空！"),
                                                          QStringLiteral("导入失败！行(3)明细行数超出工作表！")}));
    // One line for the failure reported from addRow and one for the failure reported from finish:
    // both ways lead to the log.
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(ImportEngineTest, FailureOutsideARowsHandlingEndsTheRunWithAnInterruptionEntry)
{
    RecordingSink::Log log;
    ImportRunSetup setup;
    setup.kind = ReceiptsWithProductsKind;
    setup.mapping = EmptyMapping(ReceiptsWithProductsKind);
    // The third row makes the sink throw. By then it has recorded three rows, so finish finds an
    // odd count and reports receipt 3 / 2 + 1 = 2 as not saved.
    setup.rows = {{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("throw")}, {QStringLiteral("4")}};
    setup.receiptSinkFactory = [&log](int, const Mapping &) { return std::make_unique<RecordingSink>(&log); };
    ImportEngine engine;
    engine.run(setup);

    EXPECT_EQ(log.rowNumbers, QList<int>({2, 3, 4})) << "the rows after the failure are not read";
    // The run still ends through the receipt import, which reports the
    // receipt the failure left open.
    EXPECT_EQ(log.finishes, 1);
    EXPECT_EQ(log.end, ReceiptRowSink::RunEnd::Stopped);
    EXPECT_EQ(EntryTexts(engine.successes()), QStringList({QStringLiteral("导入成功！行(1)")}));
    // The interruption comes first because it is recorded before finish is called. The two numbers
    // differ in meaning: 4 is the sheet row that threw, 2 is the receipt left open.
    EXPECT_EQ(EntryTexts(engine.failures()), QStringList({QStringLiteral("导入失败！行(4)导入中断：明细表不能打开"),
                                                          QStringLiteral("导入失败！行(2)收据未保存！")}));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("导入中断：明细表不能打开")));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("导入失败！行(2)收据未保存！")));
}

// The wizard going away mid-run (its engine destroyed) stops the run after
// the current row; the receipt import is finished all the same and the
// receipt it had open reaches the error log.
TEST_F(ImportEngineTest, ARunStoppedMidwayStillFinishesTheReceiptImport)
{
    RecordingSink::Log log;
    // Written on the worker and polled on the test's thread, hence atomic.
    std::atomic<bool> atFourthRow{false};
    QSemaphore goOn;
    // Holds the worker inside addRow for row 4 until the test releases it, so the engine is
    // certain to be destroyed while a row is in progress. The row was recorded before this
    // callback, which is why 4 is among the expected numbers.
    log.onRow = [&](int rowNumber) {
        if (rowNumber == 4) {
            atFourthRow = true;
            goOn.acquire();
        }
    };
    ImportRunSetup setup;
    setup.kind = ReceiptsWithProductsKind;
    setup.mapping = EmptyMapping(ReceiptsWithProductsKind);
    setup.rows = {{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}, {QStringLiteral("4")},
                  {QStringLiteral("5")}};
    setup.receiptSinkFactory = [&log](int, const Mapping &) { return std::make_unique<RecordingSink>(&log); };
    auto engine = std::make_unique<ImportEngine>();
    QList<ImportResult> shown;
    QObject::connect(engine.get(), &ImportEngine::resultAdded, [&](const ImportResult &r) { shown.append(r); });
    ASSERT_TRUE(engine->start(setup));
    ASSERT_TRUE(QTest::qWaitFor([&] { return atFourthRow.load(); }, 10000));
    // The order matters: the engine has to be gone before the worker may continue, or the worker
    // could go on to row 5 before the stop is seen.
    engine.reset();
    goOn.release();
    // The worker writes to log, a local of this test, so nothing may be read from it, and the test
    // may not return, before the worker has ended.
    ASSERT_TRUE(coreui::WaitForWorkers());

    EXPECT_EQ(log.rowNumbers, QList<int>({2, 3, 4})) << "no row after the stop";
    EXPECT_EQ(log.finishes, 1);
    EXPECT_EQ(log.end, ReceiptRowSink::RunEnd::Stopped);
    EXPECT_EQ(EntryTexts(shown), QStringList({QStringLiteral("导入成功！行(1)")})) << "nothing reaches a gone window";
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("[C_10000] [0_1_3] 导入失败！行(2)收据未保存！"))) << lines.at(0).toStdString();
}

TEST_F(ImportEngineTest, ReceiptKindWithoutAReceiptImportIsInterruptedAtOnce)
{
    // The registered factory is shared by the whole process, so it is saved, cleared for this run
    // and put back. It is restored before the first ASSERT because a failing ASSERT returns at
    // once and would leave later tests without it.
    const ReceiptRowSinkFactory registered = RegisteredReceiptRowSinkFactory();
    SetReceiptRowSinkFactory({});
    ImportRunSetup setup;
    setup.kind = ReceiptsWithProductsKind;
    setup.mapping = EmptyMapping(ReceiptsWithProductsKind);
    setup.rows = {{QStringLiteral("1")}};
    ImportEngine engine;
    engine.run(setup);
    SetReceiptRowSinkFactory(registered);
    ASSERT_EQ(engine.failures().size(), 1);
    // The failure is attributed to row 2, the first data row, although no sink ever saw it.
    EXPECT_EQ(engine.failures().at(0).number, 2);
    EXPECT_TRUE(engine.failures().at(0).text.startsWith(QStringLiteral("导入中断：")));
}

TEST_F(ImportEngineTest, WorkerRunReportsToTheUiThreadInRowOrder)
{
    // The answer depends on the row number in the request, not on the order of arrival. Rows run
    // from 2 to 31, and the ten multiples of 3 from 3 to 30 are refused, leaving twenty accepted.
    m_server.setHandler([](const testsupport::RecordedRequest &request) {
        const Json body = Json::parse(request.Body);
        const int row = body["rowindex"].get<int>();
        return ScriptedReply::Envelope({{"msg", row % 3 == 0 ? "重复" : ""}});
    });
    QList<QStringList> rows;
    for (int i = 0; i < 30; ++i)
        rows.append({QStringLiteral("C%1").arg(i), QStringLiteral("n")});
    ImportEngine engine;
    QList<int> order;
    QList<int> progress;
    // Successes and failures come through the same signal, so order shows them interleaved as the
    // rows were handled. The thread check holds the engine to delivering results on the
    // application's thread although the rows are sent from a worker.
    QObject::connect(&engine, &ImportEngine::resultAdded, [&](const ImportResult &r) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        order.append(r.number);
    });
    QObject::connect(&engine, &ImportEngine::rowDone, [&](int done) { progress.append(done); });
    QSignalSpy finished(&engine, &ImportEngine::runFinished);
    ASSERT_TRUE(engine.start(productSetup(rows)));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_FALSE(engine.start(productSetup(rows))) << "one run at a time";
    // The wait runs the event loop, which the worker's results need in order to be delivered.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(engine.isRunning());
    QList<int> expected;
    QList<int> expectedProgress;
    // The two sequences are offset: results carry sheet rows 2 to 31, progress carries the number
    // of rows done, 1 to 30.
    for (int i = 0; i < 30; ++i) {
        expected.append(i + 2);
        expectedProgress.append(i + 1);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_EQ(engine.failures().size(), 10);
    EXPECT_EQ(engine.successes().size(), 20);
    // Lets the worker wind down before the fixture's server and session are destroyed.
    coreui::WaitForWorkers();
}

TEST_F(ImportEngineTest, ResultFilesAreRewrittenInTheProgramFolder)
{
    // true marks a failed entry. The second has no reason, so its line ends right after the row
    // number.
    const QList<ImportResult> entries{{true, 3, QStringLiteral("产品编号已存在！")}, {true, 5, QString()}};
    // With no entries there is no file and the returned path is empty, so a caller can tell from
    // the path whether there is anything to open.
    EXPECT_TRUE(WriteResultFile(QStringLiteral("InErrorInfo.txt"), {}).isEmpty());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("InErrorInfo.txt"))));
    const QString path = WriteResultFile(QStringLiteral("InErrorInfo.txt"), entries);
    EXPECT_EQ(path, m_dir.filePath(QStringLiteral("InErrorInfo.txt")));
    // The result file is UTF-8 with a byte order mark and a CRLF after each line, the last
    // included; the error log, by contrast, is UTF-16LE.
    EXPECT_EQ(TempDir::read(path),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("导入失败！行(3)产品编号已存在！\r\n导入失败！行(5)\r\n").toUtf8());
    // A second write replaces the earlier content instead of adding to it: just the one new line
    // is left.
    WriteResultFile(QStringLiteral("InErrorInfo.txt"), {{false, 2, QString()}});
    EXPECT_EQ(TempDir::read(path), QByteArray("\xEF\xBB\xBF") + QStringLiteral("导入成功！行(2)\r\n").toUtf8());
}
