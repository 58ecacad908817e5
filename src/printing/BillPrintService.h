#pragma once

#include "printing/BillPrinting.h"

#include "report/PreparedReport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class QWidget;

namespace core {
class MemTable;
}

namespace printing {

// What one bill print asks for.
struct BillPrintRequest {
    bool design = false;      // open the designer on the template (bill 0)
    qint64 billId = 0;
    QString condition;
    int styleRecId = 0;       // RecID of the printcfg row
    bool alwaysPreview = false; // preview even when the session prints directly
    // The caller's list: its row of the bill gets printqty + 1 once the bill
    // was really printed. The owner guards the table's life.
    core::MemTable *listTable = nullptr;
    QPointer<QObject> listOwner;
    QString keyColumn;
    bool countPrint = false;
};

// How a job ended.
struct BillPrintOutcome {
    bool ok = false;      // the data was fetched and the report prepared (or the designer opened)
    bool printed = false; // the pages went to a printer
    QString error;        // why it failed; shown as "打印失败：" + error
    int requests = 0;     // PR_Print requests made
    int pages = 0;
};

// The bill printing: one bill (PrintBill), several bills merged into one report
// (PrintSelectedBills), and the preparing and writing of the print-image export.
// Jobs run one at a time from one queue, in the order they were asked for: the
// next starts when the previous one has ended, its preview closed included
// (PrintJobLock keeps other print work out meanwhile); the data is fetched on a worker under
// the wait window of the caller's window, the preview, printer and designer run
// on the UI thread. A fetch that fails ends the job without output, with
// "打印失败：" and the reason; a print count rises only for a real print.
class BillPrintService : public QObject
{
    Q_OBJECT
public:
    // The screens and devices a job ends in; tests put their own in.
    struct Output {
        // Shows the preview; true when it was printed from there.
        std::function<bool(const report::PreparedReport &, QWidget *parent)> preview;
        // Prints without a dialog on the template's printer.
        std::function<bool(const report::PreparedReport &, QString *error)> print;
        // Opens the designer on the loaded template (its file is saved in place).
        std::function<void(report::Report &, QWidget *parent)> design;
    };
    static Output defaultOutput();

    static BillPrintService &instance();
    void setOutput(const Output &output);

    // PrintBill. Returns at once; finished() reports the end.
    void printBill(const BillPrintRequest &request, QWidget *parent);
    // PrintSelectedBills followed by the preview or print of the merged report.
    // billIds are in print order (the last selected bill first); each printed
    // bill's row in the list gets printqty + 1.
    void printSelectedBills(const QList<qint64> &billIds, int styleRecId, core::MemTable *listTable,
                            QObject *listOwner, const QString &keyColumn, QWidget *parent);

    // The print-image export. On a worker: one bill into the data module's print
    // tables and laid out, or all bills merged; on the UI thread: the laid-out
    // report written to a file in a format of the export (0..7).
    bool prepareExport(qint64 billId, int styleRecId, QString *error);
    bool prepareExportSelected(const QList<qint64> &billIds, int styleRecId, QString *error);
    bool writeExport(const QString &fileName, int formatIndex, QString *error);

Q_SIGNALS:
    void finished(const printing::BillPrintOutcome &outcome);

private:
    BillPrintService();
    struct Job;
    struct QueuedJob {
        std::shared_ptr<Job> job;
        QPointer<QWidget> parent;
        bool hadParent = false;
    };
    void enqueue(const std::shared_ptr<Job> &job, QWidget *parent);
    void startNextJob();
    void runJob(const std::shared_ptr<Job> &job, QWidget *parent);
    void finishJob(const std::shared_ptr<Job> &job, QWidget *parent);
    void endJob(const std::shared_ptr<Job> &job);

    Output m_output;
    std::deque<QueuedJob> m_queue;
    bool m_jobRunning = false;
    std::unique_ptr<BillReport> m_exportReport;
};

} // namespace printing

Q_DECLARE_METATYPE(printing::BillPrintOutcome)
