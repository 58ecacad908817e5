// The bill query over 100,000 receipts of 5 lines on the reference server on
// loopback: the window opened up to its first page of 100 receipts shown, a
// page turn, a search by customer name, and the merged print of 100 selected
// receipts (data fetched for each, one report laid out and sent to a printer
// that keeps nothing). Each figure is the time from the command to the list
// shown, or to the print finished. The search runs on 100,000 and on
// 1,000,000 receipts (of one line each in the larger set), beside its floor.

#include "../support/BenchReceipts.h"
#include "../support/LoopbackServer.h"
#include "../support/QtBenchMain.h"
#include "../support/SignalTiming.h"
#include "../support/SqliteFloor.h"
#include "../support/WindowOpenings.h"

#include "SqlFragment.h"

#include "core/BillSearch.h"
#include "core/ClientSession.h"
#include "core/SearchWhere.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "printing/BillPrintService.h"
#include "printing/BillQueryWindow.h"
#include "printing/PrintTemplateStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <fstream>
#include <memory>
#include <string>

namespace
{

using benchsupport::SecondsUntil;

constexpr int kBills = 100000;
constexpr int kLinesPerBill = 5;
constexpr int kCustomers = 200;

struct QueryServer {
    benchsupport::LoopbackServer loopback;
    const int bills;
    int styleRecId = 0;

    QueryServer(int receipts, int linesPerBill) : bills(receipts)
    {
        server::Connection c = loopback.account();
        server::Transaction t(c);
        benchdata::InsertNumbered(
            c, 1, kCustomers,
            "INSERT INTO aa_company (tablecode, name, namecode, phone, linkman, adr, useflag, startdate) "
            "SELECT printf('KH%06d', i), '客户' || i || '有限公司', 'KH' || i, '0106200' || i, '联系人' || i, "
            "'示范路' || i || '号', 0, '2023-09-01' FROM n");
        // A hundredth of the receipts is of today: the first page of "今日" is full.
        benchdata::InsertNumbered(
            c, 1, bills,
            "INSERT INTO ss_sale (billcode, billdate, billsource, billtype, billstate, op_name, opid, opdate, "
            "companyid, kh_name, linkman, phone, adr, ywy_name, department_name, skfs_name, skr_name, totalqty, "
            "totalamt, cnamt, printqty) "
            "SELECT printf('SK%08d', i), date('now', '-' || (i % 100) || ' days'), 0, 0, i % 3, '管理员', 1, "
            "datetime('now'), 1 + i % " + std::to_string(kCustomers) + ", '客户' || (1 + i % " +
            std::to_string(kCustomers) + ") || '有限公司', '联系人', '0106200' || i, '示范路' || i || '号', "
            "'业务员', '销售部', '现金', '收款人', 15, 187.5, '壹佰捌拾柒元伍角', 0 FROM n");
        benchdata::AddReceiptLines(c, bills, linesPerBill, 5);
        t.commit();
        loopback.start();
        const QDir app(QStringLiteral(RECEIPT_APP_DIR));
        const QDir dir(loopback.path());
        core::Session().reg_name = QStringLiteral("某公司");

        // The factory template with product lines, two data sets per receipt.
        QDir().mkpath(dir.filePath(QStringLiteral("Print")));
        QFile::copy(app.filePath(QStringLiteral("Print_bak/Sample_Receipt_Y.fr3")),
                    dir.filePath(QStringLiteral("Print/bench.fr3")));
        printing::PrintTemplate style;
        style.styleName = QStringLiteral("标准样式");
        style.defaultName = printing::KindName(0);
        style.mydefineName = QStringLiteral("收据");
        style.printFile = QStringLiteral("bench.fr3");
        style.qty = 2;
        printing::PrintTemplateStore::insert(style);
        styleRecId = style.recId;

        // The merged report goes to a printer that keeps nothing.
        printing::BillPrintService::Output output;
        output.preview = [](const report::PreparedReport &, QWidget *) { return true; };
        output.print = [](const report::PreparedReport &, QString *) { return true; };
        output.design = [](report::Report &, QWidget *) {};
        printing::BillPrintService::instance().setOutput(output);
    }
};

// One server at a time, started (the session points at it).
std::unique_ptr<QueryServer> &Instance()
{
    static std::unique_ptr<QueryServer> instance;
    return instance;
}

// The server of `bills` receipts: the one running, or a new one in its place.
QueryServer &ServerOf(int bills)
{
    std::unique_ptr<QueryServer> &instance = Instance();
    if (!instance || instance->bills != bills) {
        instance.reset();
        instance = std::make_unique<QueryServer>(bills, bills == kBills ? kLinesPerBill : 1);
    }
    return *instance;
}

// The server running, or one of 100,000 receipts.
QueryServer &Server()
{
    return Instance() ? *Instance() : ServerOf(kBills);
}

// An open bill query, its first page shown and its workers done.
std::unique_ptr<printing::BillQueryWindow> OpenWindow(double *seconds = nullptr)
{
    Server();
    auto window =
        benchsupport::ShowWindow<printing::BillQueryWindow>(&printing::BillQueryWindow::listLoaded, seconds);
    coreui::WaitForWorkers();
    return window;
}

void BM_FirstPage(benchmark::State &state)
{
    benchsupport::TimeOpenings(
        state, OpenWindow, [](printing::BillQueryWindow &w) { return w.bills().rowCount() == 100; },
        "the first page is not 100 receipts");
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageTurn(benchmark::State &state)
{
    auto window = OpenWindow();
    window->selectNode(QStringLiteral("全部"));
    coreui::WaitForWorkers();
    for (auto _ : state) {
        state.SetIterationTime(SecondsUntil(window.get(), &printing::BillQueryWindow::listLoaded,
                                            [&] { window->page(core::PageAction::Next); }));
        if (window->bills().rowCount() != 100)
            state.SkipWithError("a page is not 100 receipts");
        state.PauseTiming();
        coreui::WaitForWorkers(); // the lines of the page's first receipt
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MergedPrint100(benchmark::State &state)
{
    auto window = OpenWindow();
    core::Session().printfixed = true;
    core::Session().printpreview = false;
    window->masterGrid()->view()->selectAll();
    for (auto _ : state) {
        if (window->masterGrid()->selectedRows().size() != 100)
            state.SkipWithError("not 100 receipts selected");
        QList<QVariant> finished;
        state.SetIterationTime(SecondsUntil(
            &printing::BillPrintService::instance(), &printing::BillPrintService::finished,
            [&] { window->printBills(Server().styleRecId); }, &finished));
        const auto outcome = finished.first().value<printing::BillPrintOutcome>();
        if (!outcome.ok || outcome.requests != 200)
            state.SkipWithError("the merged print did not fetch every receipt");
        state.counters["pages"] = outcome.pages;
    }
}
BENCHMARK(BM_MergedPrint100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A new search text by customer name ("按客户查询", one customer of 200: a
// two-hundredth of the receipts), from the search to its first page of 100
// shown; and in the same iterations its floor: the sqlite3 command line
// printing every row of the same query (the list's columns, the same
// condition and order).
void BM_SearchByCustomerName(benchmark::State &state)
{
    const int bills = static_cast<int>(state.range(0));
    ServerOf(bills);
    auto window = OpenWindow();
    window->selectNode(QStringLiteral("全部"));
    coreui::WaitForWorkers();
    constexpr int kByCustomer = 4;
    window->searchModeBox()->setCurrentIndex(kByCustomer);
    const std::string folder = Server().loopback.path().toStdString();
    const std::string script = folder + "/search-floor.sql";
    const std::string floorCommand =
        "sqlite3 -batch -readonly '" + folder + "/data/account1.db' < '" + script + "' > /dev/null";
    const std::string columns =
        server::SqlFragment::translateFields(
            window->masterGrid()->fieldList(QStringLiteral("saleid,billtype")).toStdString())
            .sql;
    double measured = 0, floor = 0;
    int i = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("客户%1有").arg(17 + i++);
        window->searchBox()->setText(text);
        const double seconds =
            SecondsUntil(window.get(), &printing::BillQueryWindow::listLoaded, [&] { window->search(); });
        state.SetIterationTime(seconds);
        measured += seconds;
        if (window->bills().rowCount() != 100) {
            state.SkipWithError("the search did not find its customer's receipts");
            break;
        }
        coreui::WaitForWorkers();
        const QString where = core::BillListWhere(
            core::BuildSearchWhere(core::BillSearchModes(), kByCustomer, text).value_or(QString()),
            core::BillTreeRootCaption());
        std::ofstream(script) << "SELECT " << columns << " FROM v_ss_sale a WHERE "
                              << server::SqlFragment::translate(where.toStdString()) << " ORDER BY saleid desc;\n";
        if (!benchsupport::AddFloor(state, benchsupport::FloorSeconds(floorCommand), floor))
            break;
    }
    benchsupport::ReportFloor(state, measured, floor);
}
// Last: the larger set replaces the server of the others.
BENCHMARK(BM_SearchByCustomerName)
    ->Arg(kBills)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::RunQtBenchmarks(argc, argv, [] { coreui::WaitForWorkers(); });
}
