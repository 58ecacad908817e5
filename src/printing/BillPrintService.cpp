/*
 * Runs bill prints one after another and prepares print-image exports. A print request becomes a
 * shared Job in the queue; a worker loads the template, fetches the data and lays out the pages,
 * and then posts finishJob to the service's thread, which previews, prints or opens the designer
 * and lets endJob start the next one. The Job carries report and outcome between the threads,
 * which use it in turn. Exports bypass the queue: a prepare call fills m_exportReport, and
 * writeExport needs it to have succeeded first.
 */
#include "printing/BillPrintService.h"

#include "printing/PrintJobs.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "coreui/ClientData.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "report/ReportDesigner.h"
#include "report/ReportExport.h"
#include "report/ReportPrinter.h"

namespace printing {

struct BillPrintService::Job {
    BillPrintRequest request;
    bool merged = false;
    QList<qint64> billIds; // merged: in print order
    BillReport report;
    BillPrintOutcome outcome;
};

BillPrintService::BillPrintService()
{
    setObjectName(QStringLiteral("billPrintService"));
    // The registration lets finished() carry its outcome through queued connections as well.
    qRegisterMetaType<printing::BillPrintOutcome>();
    m_output = defaultOutput();
}

BillPrintService &BillPrintService::instance()
{
    // The service belongs to the thread that makes this first call, and calls queued to it run
    // there. That has to be the UI thread, because finishJob opens windows.
    static BillPrintService *service = new BillPrintService; // lives as long as the program
    return *service;
}

BillPrintService::Output BillPrintService::defaultOutput()
{
    Output o;
    o.preview = [](const report::PreparedReport &pages, QWidget *parent) {
        return report::ShowPreview(pages, parent);
    };
    o.print = [](const report::PreparedReport &pages, QString *error) { return report::PrintReport(pages, error); };
    o.design = [](report::Report &r, QWidget *parent) { report::ReportDesigner::edit(r, parent); };
    return o;
}

void BillPrintService::setOutput(const Output &output)
{
    m_output = output;
}

void BillPrintService::printBill(const BillPrintRequest &request, QWidget *parent)
{
    auto job = std::make_shared<Job>();
    job->request = request;
    enqueue(job, parent);
}

void BillPrintService::printSelectedBills(const QList<qint64> &billIds, int styleRecId, core::MemTable *listTable,
                                          QObject *listOwner, const QString &keyColumn, QWidget *parent)
{
    auto job = std::make_shared<Job>();
    job->merged = true;
    job->billIds = billIds;
    job->request.styleRecId = styleRecId;
    job->request.listTable = listTable;
    job->request.listOwner = listOwner;
    job->request.keyColumn = keyColumn;
    job->request.countPrint = true;
    enqueue(job, parent);
}

void BillPrintService::enqueue(const std::shared_ptr<Job> &job, QWidget *parent)
{
    // The QPointer alone cannot tell a job that never had a window from one whose window is gone,
    // as both read null. The flag keeps the difference for startNextJob.
    m_queue.push_back(QueuedJob{job, parent, parent != nullptr});
    startNextJob();
}

void BillPrintService::startNextJob()
{
    // The loop goes round again only past dropped jobs: once a job starts, m_jobRunning ends it,
    // and endJob comes back here for the next. A dropped job emits no finished().
    while (!m_jobRunning && !m_queue.empty()) {
        const QueuedJob next = m_queue.front();
        m_queue.pop_front();
        // A window closed while its jobs waited takes them with it.
        if (next.hadParent && !next.parent)
            continue;
        m_jobRunning = true;
        runJob(next.job, next.parent);
    }
}

void BillPrintService::endJob(const std::shared_ptr<Job> &job)
{
    // The signal goes out while m_jobRunning is still true, so a directly connected slot that asks
    // for another print only queues it. The jobs already waiting keep their place ahead of it.
    Q_EMIT finished(job->outcome);
    m_jobRunning = false;
    startNextJob();
}

void BillPrintService::runJob(const std::shared_ptr<Job> &job, QWidget *parent)
{
    QPointer<QWidget> window = parent;
    QPointer<BillPrintService> self = this;
    // Without a window the service itself owns the worker: the job still ends.
    const coreui::OwnerRef owner = parent ? static_cast<QObject *>(parent) : static_cast<QObject *>(this);
    // The worker captures the window and the service as QPointers because either may be destroyed
    // while it runs. If the window goes, finishJob is still called, with a null parent.
    coreui::StartWorker(owner, [job, window, self](const coreui::OwnerRef &ref) {
        // The job ends on the UI thread whatever happens here, so the queue moves on;
        // the preview or designer may stay open long: the worker does not wait for it.
        struct EndOnUiThread {
            std::shared_ptr<Job> job;
            QPointer<QWidget> window;
            QPointer<BillPrintService> self;
            ~EndOnUiThread()
            {
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [job = job, window = window, self = self]() {
                            if (self)
                                self->finishJob(job, window);
                        },
                        Qt::QueuedConnection);
            }
        } end{job, window, self};
        const QString waitText = QStringLiteral("正在加载打印数据，请稍候......");
        coreui::RunOnUiThread(ref, [&]() { coreui::WaitWindow::on(window, waitText); });
        {
            // The lock covers loading, fetching and layout only. It is released at the end of this
            // block, before finishJob is posted, so an open preview does not hold it.
            const PrintJobLock lock;
            core::HttpClient client;
            QString error;
            BillReport &r = job->report;
            const BillPrintRequest &q = job->request;
            if (!r.loadTemplate(q.styleRecId, &error)) {
                job->outcome.error = error;
            } else if (job->merged) {
                // Every bill gets the template's full count of data sets; the
                // first one starts the pages, the others follow them.
                for (int i = 0; i < job->billIds.size() && job->outcome.error.isEmpty(); ++i) {
                    // The comma expression sets the title after a good fetch and before the layout
                    // that uses it. For bills 7 and 9, bill 7 is prepared with append false and
                    // bill 9 with append true, giving one run of pages. The first error text ends
                    // the loop, and finishJob then prints none of the bills.
                    if (!r.fetch(client, job->billIds.at(i), QString(), &error) ||
                        (r.fillTitle(), !r.prepare(i > 0, &error)))
                        job->outcome.error = error;
                }
            } else if (q.design) {
                // The designer opens also without data: it still knows the template.
                r.fetch(client, 0, q.condition, &error);
            } else if (!r.fetch(client, q.billId, q.condition, &error)) {
                job->outcome.error = error;
            } else {
                r.fillTitle();
                if (!r.prepare(false, &error))
                    job->outcome.error = error;
            }
            // These are read on failure too, so the outcome tells how many requests were made
            // before the job stopped.
            job->outcome.requests = r.requestCount();
            job->outcome.pages = int(r.report().prepared().pages.size());
        }
        coreui::RunOnUiThread(ref, [&]() { coreui::WaitWindow::off(window); });
    });
}

void BillPrintService::finishJob(const std::shared_ptr<Job> &job, QWidget *parent)
{
    BillPrintOutcome &outcome = job->outcome;
    const BillPrintRequest &q = job->request;
    if (!outcome.error.isEmpty()) {
        coreui::ShowInfo(QStringLiteral("打印失败：") + outcome.error);
        endJob(job);
        return;
    }
    // From here ok stays true even if the printer fails: it stands for data and layout, while
    // printed and error tell how the output went.
    outcome.ok = true;
    if (q.design) {
        m_output.design(job->report.report(), parent);
        endJob(job);
        return;
    }
    const report::PreparedReport &pages = job->report.report().prepared();
    // Either the request or the session setting is enough for a preview. The preview's result is
    // true only if the user printed from it, so closing it unprinted raises no count and shows no
    // error.
    if (q.alwaysPreview || core::Session().printpreview) {
        outcome.printed = m_output.preview(pages, parent);
    } else {
        QString error;
        outcome.printed = m_output.print(pages, &error);
        if (!outcome.printed) {
            outcome.error = error;
            coreui::ShowInfo(QStringLiteral("打印失败：") + error);
        }
    }
    // Only a bill that went to the printer counts as printed.
    if (outcome.printed && q.countPrint && q.listTable && q.listOwner) {
        // A merged job leaves q.billId at 0 and has its bills in billIds, so bills 7 and 9 each
        // get one more print. The listOwner test above must stay: it turns null when the owner is
        // destroyed, whereas listTable is a plain pointer and would dangle.
        const QList<qint64> bills = job->merged ? job->billIds : QList<qint64>{q.billId};
        for (qint64 id : bills)
            RaisePrintCount(*q.listTable, q.keyColumn, id);
    }
    endJob(job);
}

namespace {

// The report keeps plain pointers to the data module's tables, so these must outlive it. Without a
// data module it falls back on tables of its own.
std::unique_ptr<BillReport> ExportReportOnDataModule()
{
    // The export names its files from the data module's first print table.
    if (auto *data = coreui::ClientData::instance())
        return std::make_unique<BillReport>(std::array<core::MemTable *, 5>{
            &data->printTable(1), &data->printTable(2), &data->printTable(3), &data->printTable(4), &data->printTable(5)});
    return std::make_unique<BillReport>();
}

} // namespace

bool BillPrintService::prepareExport(qint64 billId, int styleRecId, QString *error)
{
    return prepareExportSelected({billId}, styleRecId, error);
}

bool BillPrintService::prepareExportSelected(const QList<qint64> &billIds, int styleRecId, QString *error)
{
    // The lock is taken before the old export report is replaced, because fetch closes and refills
    // tables that may be the data module's shared ones.
    const PrintJobLock lock;
    m_exportReport = ExportReportOnDataModule();
    core::HttpClient client;
    // An empty list fails here without a text in error. On success the report is kept until the
    // next preparation, so it can be written more than once.
    bool ok = !billIds.isEmpty() && m_exportReport->loadTemplate(styleRecId, error);
    for (int i = 0; ok && i < billIds.size(); ++i) {
        ok = m_exportReport->fetch(client, billIds.at(i), QString(), error);
        if (ok) {
            m_exportReport->fillTitle();
            ok = m_exportReport->prepare(i > 0, error);
        }
    }
    // A failed preparation leaves nothing to write: no file from half the data.
    if (!ok)
        m_exportReport.reset();
    return ok;
}

bool BillPrintService::writeExport(const QString &fileName, int formatIndex, QString *error)
{
    // The range check keeps the cast to ExportFormat within 0 to 7. This refusal leaves error
    // untouched.
    if (!m_exportReport || formatIndex < 0 || formatIndex > 7)
        return false;
    return report::ExportReport(m_exportReport->report().prepared(), report::ExportFormat(formatIndex), fileName,
                                error);
}

} // namespace printing
