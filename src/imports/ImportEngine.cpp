/*
 * Carries out an import run row by row on a worker and keeps its results. start() or run() enters
 * execute(), which posts beginRun, then takeResults after each row, then endRun to the UI thread,
 * where the result lists and signals belong. Product and customer rows become one request each,
 * while receipt rows go to a sink that must be finished at the end. The worker shares only the
 * abort flag with the engine and keeps its own copy of the failures, so the error log does not
 * depend on the engine still existing.
 */
#include "ImportEngine.h"

#include "core/ClientSession.h"
#include "core/ErrorLog.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "core/WritableFolder.h"
#include "coreui/HandOff.h"

#include <QFile>
#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>

namespace imports {

namespace {

const QString kFailedMessage = QStringLiteral("导入失败！");

// One product or customer row: its AA_InputData and what the reply says.
ImportResult ImportDataRow(core::HttpClient &client, int kind, const Mapping &mapping, const QStringList &cells,
                           int rowNumber)
{
    // Starts as a failure, so a reply that cannot be parsed, or one without msg, leaves the row
    // failed.
    QString message = kFailedMessage;
    const core::JsonBody body = InputDataBody(kind, mapping, cells, rowNumber);
    const core::HttpResponse response = client.post(core::MethodUrl(QStringLiteral("AA_InputData")), body.toBytes());
    if (!response.Ok) {
        message = response.Error;
    } else {
        // Only the envelope's msg counts: any other reply leaves the row failed.
        const core::ServerReply reply = core::ParseReplyEnvelope(response.Body);
        if (reply.Ok)
            message = reply.Result.text("msg").value_or(kFailedMessage);
    }
    // The reply reports success through an empty msg; other text is the reason for the failure.
    if (message.isEmpty())
        return ImportResult{false, rowNumber, QString()};
    // The entry already begins with these words.
    if (message == kFailedMessage)
        message.clear();
    return ImportResult{true, rowNumber, message};
}

bool IsReceiptKind(int kind)
{
    return kind == ReceiptsWithProductsKind || kind == ReceiptsWithItemsKind;
}

} // namespace

// Captions and values are appended in pairs, so equal positions in inputfld and inputdata belong
// together and fldcnt fits both. With columns 0, -1 and 2 and the cells "A1", "x" and " 7 ",
// fldcnt is 2 and the values are "A1" and "7". A mapped column beyond the end of the row still
// sends an empty value, which keeps the pairs aligned.
core::JsonBody InputDataBody(int kind, const Mapping &mapping, const QStringList &cells, int rowNumber)
{
    QStringList captions;
    QStringList values;
    for (const FieldMapping &row : mapping) {
        if (!row.isMapped())
            continue;
        captions.append(row.caption);
        values.append(MappedCell(cells, row));
    }
    core::JsonBody body = core::RequestHead();
    body.addNumber(QStringLiteral("inflag"), kind)
        .addNumber(QStringLiteral("fldcnt"), captions.size())
        .addNumber(QStringLiteral("rowindex"), rowNumber)
        .addStringArray(QStringLiteral("inputfld"), captions)
        .addStringArray(QStringLiteral("inputdata"), values);
    return body;
}

QString ResultEntryText(const ImportResult &result)
{
    if (!result.failed)
        return core::TransText(QStringLiteral("导入成功！行")) + QLatin1Char('(') + QString::number(result.number)
               + QLatin1Char(')');
    return core::TransText(QStringLiteral("导入失败！行")) + QLatin1Char('(') + QString::number(result.number)
           + QLatin1Char(')') + result.text;
}

ImportResult InterruptedResult(int rowNumber, const QString &reason)
{
    return ImportResult{true, rowNumber, QStringLiteral("导入中断：") + reason};
}

ImportEngine::ImportEngine(QObject *parent) : QObject(parent)
{
    // Qt needs the type registered to carry an ImportResult through a queued signal connection.
    qRegisterMetaType<imports::ImportResult>();
}

ImportEngine::~ImportEngine()
{
    // A worker still running stops after its current row and still finishes
    // the run (receipt import, error log); its later hand-offs find this
    // object gone and are dropped.
    if (m_abort)
        m_abort->store(true);
}

bool ImportEngine::start(ImportRunSetup setup)
{
    // Only one run at a time: a second one would clear the lists while the first still adds to
    // them.
    if (m_running)
        return false;
    m_running = true;
    m_abort = std::make_shared<std::atomic<bool>>(false);
    // The worker holds its own share of the flag, so it can still read it after the engine has
    // been destroyed.
    auto abort = m_abort;
    coreui::StartWorker(this, [this, setup = std::move(setup), abort](const coreui::OwnerRef &) {
        execute(setup, abort);
    });
    return true;
}

// Returns once the whole run is over. Unlike start(), it does not test m_running, so the caller
// must not use it during a run.
void ImportEngine::run(const ImportRunSetup &setup)
{
    m_running = true;
    m_abort = std::make_shared<std::atomic<bool>>(false);
    execute(setup, m_abort);
}

// Runs on the worker (or the calling) thread: `this` is only reached inside
// hand-offs, which are dropped once the engine is gone.
void ImportEngine::execute(const ImportRunSetup &setup, const std::shared_ptr<std::atomic<bool>> &abort)
{
    const QPointer<QObject> owner(this);
    const int total = static_cast<int>(setup.rows.size());
    coreui::RunOnUiThread(owner, [this, total] { beginRun(total); });

    QList<ImportResult> failures; // the worker's own copy, for the error log
    // The results of one row go to the UI thread with that row's progress step.
    QList<ImportResult> pending;
    const ReceiptRowSink::Report report = [&pending](const ImportResult &result) { pending.append(result); };
    // Emptying pending here means each result is handed over once. Failures are copied before the
    // hand-off, so they reach the log even if the hand-off is dropped.
    auto handOver = [&](int rowsDone) {
        const QList<ImportResult> results = std::exchange(pending, {});
        for (const ImportResult &r : results)
            if (r.failed)
                failures.append(r);
        coreui::RunOnUiThread(owner, [this, results, rowsDone] { takeResults(results, rowsDone); });
    };

    // Worksheet row 1 holds the headings, so the first data row is number 2. While a row is being
    // handled, rowNumber is rowsDone + 2: after three finished rows the next one is row 5.
    int rowNumber = 2;
    int rowsDone = 0;
    std::unique_ptr<ReceiptRowSink> sink;
    bool lastRowHanded = false;
    // Results the sink had already reported for the row are still in pending, so they go out ahead
    // of the interruption entry.
    const auto interrupted = [&](const QString &reason) {
        pending.append(InterruptedResult(rowNumber, reason));
        handOver(rowsDone);
    };
    try {
        core::HttpClient client(setup.http);
        if (IsReceiptKind(setup.kind)) {
            // A factory given in the setup takes precedence over the registered one.
            const ReceiptRowSinkFactory factory =
                setup.receiptSinkFactory ? setup.receiptSinkFactory : RegisteredReceiptRowSinkFactory();
            if (factory)
                sink = factory(setup.kind, setup.mapping);
            // Caught below and shown as an interruption at row 2, since no row has been handled
            // yet.
            if (!sink)
                throw std::runtime_error("收据导入不可用");
        }
        for (const QStringList &cells : setup.rows) {
            // Tested between rows only, so a row already begun is completed.
            if (abort->load())
                break;
            if (sink)
                sink->addRow(cells, rowNumber, report);
            else
                pending.append(ImportDataRow(client, setup.kind, setup.mapping, cells, rowNumber));
            ++rowsDone;
            handOver(rowsDone);
            ++rowNumber;
        }
        // Compares counts rather than reading the abort flag: an abort raised during the last row
        // still counts as a full run, as does a run without rows. After an exception this line is
        // not reached and the value stays false.
        lastRowHanded = rowsDone == setup.rows.size();
    } catch (const std::exception &e) {
        interrupted(QString::fromUtf8(e.what()));
    } catch (...) {
        interrupted(QStringLiteral("未知错误"));
    }
    // Every receipt run ends through finish, stopped or not: a receipt begun
    // and left open is reported (and logged below) instead of vanishing.
    if (sink) {
        // Has its own catch so that a failing finish() still lets the error log and endRun() below
        // run.
        try {
            sink->finish(lastRowHanded ? ReceiptRowSink::RunEnd::LastRow : ReceiptRowSink::RunEnd::Stopped, report);
            if (!pending.isEmpty())
                handOver(rowsDone);
        } catch (const std::exception &e) {
            interrupted(QString::fromUtf8(e.what()));
        } catch (...) {
            interrupted(QStringLiteral("未知错误"));
        }
    }

    const int accountId = core::Session().accountid;
    const int operatorId = core::Session().opid;
    // Logged from the worker's own list, after finish() has had the chance to add its failures.
    for (const ImportResult &failure : failures)
        core::WriteErrorLog(0, accountId, operatorId, QStringLiteral("C_10000"), ResultEntryText(failure));
    coreui::RunOnUiThread(owner, [this] { endRun(); });
}

void ImportEngine::beginRun(int rowCount)
{
    // Cleared before the signal, so a slot of runStarted already finds both lists empty.
    m_successes.clear();
    m_failures.clear();
    Q_EMIT runStarted(rowCount);
}

void ImportEngine::takeResults(const QList<ImportResult> &results, int rowsDone)
{
    // Each result is stored before it is announced, and rowDone follows the whole batch; a slot
    // can therefore read the lists and find the new entry there.
    for (const ImportResult &result : results) {
        (result.failed ? m_failures : m_successes).append(result);
        Q_EMIT resultAdded(result);
    }
    Q_EMIT rowDone(rowsDone);
}

void ImportEngine::endRun()
{
    // Reset before the signal, so a slot of runFinished can start the next run at once.
    m_running = false;
    Q_EMIT runFinished();
}

// An empty list returns before the file is opened, so a file from an earlier run stays as it was.
QString WriteResultFile(const QString &fileName, const QList<ImportResult> &entries)
{
    if (entries.isEmpty())
        return QString();
    const QString path = core::WritableAppPath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray bytes("\xEF\xBB\xBF");
    for (const ImportResult &entry : entries)
        bytes += ResultEntryText(entry).toUtf8() + "\r\n";
    // A write that takes fewer bytes than asked counts as failed, and the caller gets no path.
    if (file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace imports
