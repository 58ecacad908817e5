// Printing 100 receipts with product lines on the demo company's receipt
// template, against the reference server on loopback: merged (every bill's
// data sets fetched and laid out into one report, one PDF) beside one by one
// (template loaded, data fetched, laid out and written as a PDF per bill).
#include "../support/BenchReceipts.h"
#include "../support/LoopbackServer.h"
#include "../support/QtBenchMain.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "printing/BillPrinting.h"
#include "printing/PrintTemplateStore.h"
#include "printing/TemplateSync.h"
#include "report/ReportExport.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

// The set-up inserts this many bills, and both benchmarks stop with "set-up failed" unless exactly
// this many ids were read back.
constexpr int kBills = 100;

// The data both benchmarks print from: the running server, the bill ids in ascending order and the
// template to use. The constructor leaves a failure as text in `error`, so a benchmark must check
// that before it uses the template.
struct PrintingServer {
    benchsupport::LoopbackServer loopback{benchsupport::LoopbackServer::Company::Demo};
    QList<qint64> bills;
    printing::PrintTemplate receiptTemplate;
    QString error;

    PrintingServer()
    {
        {
            // Connection, transaction and statement live in this inner block, so they are closed
            // before the server starts on the same database.
            server::Connection c = loopback.account();
            server::Transaction t(c);
            // Number 7 gives bill code BM000007. The totals are literals, 5 pieces and 62.5, so
            // they must change together with the lines inserted below.
            benchdata::InsertNumbered(
                c, 1, kBills,
                "INSERT INTO ss_sale (billcode, billdate, billstate, billtype, op_name, kh_name, linkman, phone, adr, "
                "zg_name, kj_name, skr_name, ywy_name, department_name, skfs_name, totalqty, totalamt, cnamt, "
                "printqty) SELECT printf('BM%06d', i), '2026-03-01', 1, 0, '管理员', '客户' || i || '有限公司', "
                "'联系人', '010620' || i, '示范路' || i || '号', '主管', '会计', '收款人', '业务员', '销售部', "
                "'现金', 5, 62.5, '陆拾贰元伍角整', 0 FROM n");
            // The join pairs every number with every BM bill: numbers 0 to 4 give 5 lines of 12.5,
            // which is the 62.5 in the bill.
            benchdata::InsertNumbered(
                c, 0, 4,
                "INSERT INTO ss_saledetail (saleid, tablecode, name, goodsmodal, unit_name, qty, price, amt, "
                "d_remark) SELECT s.saleid, printf('CP%05d', n.i), '产品' || n.i, 'A4', '个', 1, 12.5, 12.5, '' "
                "FROM ss_sale s, n WHERE s.billcode LIKE 'BM%'");
            t.commit();
            server::Statement s = c.prepare("SELECT saleid FROM ss_sale WHERE billcode LIKE 'BM%' ORDER BY saleid");
            while (s.step())
                bills << s.integer(0);
        }
        // A program folder with the print database and the factory samples.
        loopback.start(benchsupport::LoopbackServer::ProgramFolder::Copied, {"cltprintcfg.db"});
        const QDir app(loopback.path());
        app.mkpath(QStringLiteral("Print"));
        app.mkpath(QStringLiteral("Print_bak"));
        core::Session().reg_name = QStringLiteral("演示科技有限公司");
        // The demo company's templates, synchronised as the start page does.
        core::HttpClient client;
        const core::ServerReply reply =
            core::PostServerRequest(client, QStringLiteral("PR_Warn"), core::RequestHead());
        core::MemTable rows;
        if (!reply.Ok || !core::LoadTableFromReplyKey(rows, reply.Result, "datacontent")) {
            error = QStringLiteral("PR_Warn failed");
            return;
        }
        // An empty text means success. The template is looked up only then, and "no receipt
        // template" is set only while `error` is empty, so a message from the synchronisation is
        // kept.
        error = printing::SyncPrintCfg(rows, client);
        QList<printing::PrintTemplate> local;
        if (error.isEmpty() && printing::PrintTemplateStore::receiptTemplates(0, &local) && !local.isEmpty())
            receiptTemplate = local.first();
        else if (error.isEmpty())
            error = QStringLiteral("no receipt template");
    }
};

// Built on the first call and shared by both benchmarks. They call it ahead of their timing loops,
// so the set-up is in neither figure.
PrintingServer &Server()
{
    static PrintingServer instance;
    return instance;
}

void MergedPrintOfHundredReceipts(benchmark::State &state)
{
    PrintingServer &server = Server();
    if (!server.error.isEmpty() || server.bills.size() != kBills) {
        state.SkipWithError("set-up failed");
        return;
    }
    const QString pdf = QDir(server.loopback.path()).filePath(QStringLiteral("merged.pdf"));
    for (auto _ : state) {
        // A new report and client for each iteration, so no pages are carried over and the
        // template load is part of the time.
        printing::BillReport report;
        QString error;
        core::HttpClient client;
        bool ok = report.loadTemplate(server.receiptTemplate, &error);
        // The last selected first, as the merged print lays them out.
        for (auto it = server.bills.crbegin(); ok && it != server.bills.crend(); ++it) {
            // The first failure clears `ok`, which ends the loop and skips the export, leaving its
            // text in `error`. The title is filled between fetch and layout because it has to be
            // in place when the pages are made.
            ok = report.fetch(client, *it, QString(), &error);
            if (ok) {
                report.fillTitle();
                ok = report.prepare(it != server.bills.crbegin(), &error);
            }
        }
        ok = ok && report::ExportReport(report.report().prepared(), report::ExportFormat::Pdf, pdf, &error);
        if (!ok) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        // Set again in each iteration, so the last one's page count is reported.
        state.counters["pages"] = double(report.report().prepared().pages.size());
    }
}
// Wall-clock time, because waiting for the server's replies uses no CPU time here but is part of
// what the user waits for.
BENCHMARK(MergedPrintOfHundredReceipts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void OneByOnePrintOfHundredReceipts(benchmark::State &state)
{
    PrintingServer &server = Server();
    if (!server.error.isEmpty() || server.bills.size() != kBills) {
        state.SkipWithError("set-up failed");
        return;
    }
    const QDir out(server.loopback.path());
    for (auto _ : state) {
        // One client serves all the bills of an iteration, while the report is new for each bill,
        // so the template is loaded 100 times here against once in the merged run.
        core::HttpClient client;
        for (qint64 bill : server.bills) {
            printing::BillReport report;
            QString error;
            // The && chain runs the steps in order and stops at the first failure. The comma
            // expression turns fillTitle into a true operand, so it runs only after a successful
            // fetch and never breaks the chain. Passing false to prepare starts each bill's report
            // afresh.
            const bool ok = report.loadTemplate(server.receiptTemplate, &error) &&
                            report.fetch(client, bill, QString(), &error) && (report.fillTitle(), true) &&
                            report.prepare(false, &error) &&
                            report::ExportReport(report.report().prepared(), report::ExportFormat::Pdf,
                                                 out.filePath(QStringLiteral("bill%1.pdf").arg(bill)), &error);
            if (!ok) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
        }
    }
}
BENCHMARK(OneByOnePrintOfHundredReceipts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::RunQtBenchmarks(argc, argv);
}
