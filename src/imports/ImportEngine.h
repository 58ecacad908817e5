#pragma once

#include "imports/ImportMapping.h"
#include "imports/ReceiptRowSink.h"

#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/WorksheetRows.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>

// The run of an Excel import: every worksheet row below the headings, in
// order, on a worker thread. Products and customers send one AA_InputData per
// row; receipts go row by row to the receipt import. Results and progress
// reach the UI thread in row order; every failure is written to the error log
// when the run ends.
namespace imports {

// The AA_InputData body of one worksheet row: the mapped rows' captions as
// shown ("*" included) and their trimmed cells, in mapping order.
core::JsonBody InputDataBody(int kind, const Mapping &mapping, const QStringList &cells, int rowNumber);

// The texts of the result lists: "导入成功！行(n)" and "导入失败！行(n)" + reason.
QString ResultEntryText(const ImportResult &result);

// The failure entry of a run that stopped at a row because something failed
// outside that row's own handling.
ImportResult InterruptedResult(int rowNumber, const QString &reason);

// What a run works on: a snapshot of the mapping and the rows taken when it
// starts, so the run never reads the window.
struct ImportRunSetup
{
    int kind = ProductsKind;
    Mapping mapping;
    core::WorksheetRows rows; // the worksheet rows below the headings, untrimmed (shared, not copied)
    core::HttpClientSettings http; // the run's own client (standard time-outs)
    // Kinds 3 and 4: makes the receipt import of the run (empty: the registered one).
    ReceiptRowSinkFactory receiptSinkFactory;
};

// Runs imports and keeps the result lists of the latest run. Lives on the UI
// thread; its signals arrive there, in row order.
class ImportEngine : public QObject
{
    Q_OBJECT
public:
    explicit ImportEngine(QObject *parent = nullptr);
    ~ImportEngine() override;

    // Starts a run on a worker thread; false while a run is going on.
    bool start(ImportRunSetup setup);
    // The whole run on the calling thread (the worker's body; tests and benchmarks
    // call it directly on the UI thread).
    void run(const ImportRunSetup &setup);

    bool isRunning() const { return m_running; }
    const QList<ImportResult> &successes() const { return m_successes; }
    const QList<ImportResult> &failures() const { return m_failures; }

Q_SIGNALS:
    // The lists were emptied; rowCount rows are to come.
    void runStarted(int rowCount);
    // One more row handled; the results it gave came just before.
    void rowDone(int rowsDone);
    void resultAdded(const imports::ImportResult &result);
    void runFinished();

private:
    void execute(const ImportRunSetup &setup, const std::shared_ptr<std::atomic<bool>> &abort);
    void beginRun(int rowCount);
    void takeResults(const QList<ImportResult> &results, int rowsDone);
    void endRun();

    QList<ImportResult> m_successes;
    QList<ImportResult> m_failures;
    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_abort;
};

// Writes the entries of one result list, one line each, to the program
// folder's file (InSuccessInfo.txt, InErrorInfo.txt), replacing it: UTF-8
// with a byte-order mark. Returns the file's path; empty when there was
// nothing to write or it could not be written.
QString WriteResultFile(const QString &fileName, const QList<ImportResult> &entries);

} // namespace imports

Q_DECLARE_METATYPE(imports::ImportResult)
