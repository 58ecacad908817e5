// Detail statistics over 500,000 receipt lines (10,000 receipts of 50 lines,
// 200 customers, 2,000 products, over twelve months) on the reference server
// on loopback: the request with the server's query and the transfer into the
// client's table; the grouped display of those rows in the statistics grid
// ("收据统计明细", grouped by product code with subtotals) up to the first
// paint; and both in a row, end to end. The request and the end-to-end run
// check that every line arrived and carry their floor, measured in the same
// iterations: the sqlite3 command line printing the server's SELECT of the
// same rows to /dev/null (counters sqlite3_ms and ratio_to_sqlite3).
#include "../support/BenchReceipts.h"
#include "../support/LoopbackServer.h"
#include "../support/QtBenchMain.h"
#include "../support/SqliteFloor.h"

#include "SqlFragment.h"

#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridConfig.h"
#include "printing/StatisticsConditions.h"
#include "printing/StatisticsLayout.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace
{

constexpr int kBills = 10000;
constexpr int kLinesPerBill = 50;

struct StatisticsServer {
    // All 500,000 lines with their bills' columns make one reply of over
    // 400 MB, served with the server's stock limits.
    benchsupport::LoopbackServer loopback;

    StatisticsServer()
    {
        server::Connection c = loopback.account();
        server::Transaction t(c);
        benchdata::InsertNumbered(
            c, 1, kBills,
            "INSERT INTO ss_sale (billcode, billdate, billstate, op_name, kh_name, linkman, phone, adr, zg_name, "
            "kj_name, skr_name, ywy_name, department_name, skfs_name, totalqty, totalamt, printqty) "
            "SELECT printf('SK%08d', i), date('2024-01-01', '+' || (i % 360) || ' days'), 1, '管理员', "
            "'客户' || (i % 200) || '有限公司', '联系人' || (i % 97), '0106200' || i, '示范路' || i || '号', '主管', "
            "'会计', '收款人', '业务员' || (i % 20), '销售部', '现金', 0, 0, 0 FROM n");
        benchdata::AddReceiptLines(c, kBills, kLinesPerBill, 9);
        t.commit();
        // The grid layouts are read from the built program folder.
        loopback.start(benchsupport::LoopbackServer::ProgramFolder::Built);
    }
};

StatisticsServer &server()
{
    static StatisticsServer instance;
    return instance;
}

// The server's SELECT of the detail statistics with every condition clear
// (the bill's columns, then the line's own), run by the sqlite3 command line
// with its rows printed to /dev/null; the seconds it took, or -1.
double floorSeconds()
{
    StatisticsServer &s = server();
    server::Database &db = s.loopback.database();
    const std::vector<std::string> master = db.columnsOf("v_ss_sale");
    const std::set<std::string> taken(master.begin(), master.end());
    std::string cols;
    for (const std::string &col : master)
        cols += (cols.empty() ? "b." : ",b.") + col;
    for (const std::string &col : db.columnsOf("ss_saledetail"))
        if (!taken.count(col))
            cols += ",a." + col;
    const std::string script = s.loopback.path().toStdString() + "/floor.sql";
    {
        std::ofstream out(script);
        out << "SELECT " << cols << " FROM ss_saledetail a JOIN v_ss_sale b ON b.saleid = a.saleid WHERE (1=1) ORDER BY "
            << server::SqlFragment::translate(printing::kDetailSort) << ";\n";
    }
    return benchsupport::FloorSeconds("sqlite3 -batch -readonly '" + s.loopback.path().toStdString() +
                                      "/data/account1.db' < '" + script + "' > /dev/null");
}

// The detail request of "统计" with every condition clear: all 500,000 lines.
void loadRows(core::MemTable &rows)
{
    core::HttpClient client;
    client.setResponseTimeoutMs(core::HttpClientSettings::kLongResponseTimeoutMs);
    core::PostReport(rows, client, 0, 0, 0, QString(), QString(), QStringLiteral("1=1"), QString(), QString(),
                     QString::fromLatin1(printing::kDetailSort));
}

struct GroupedDisplay {
    core::MemTable config;
    std::unique_ptr<coreui::ConfiguredGrid> grid;

    GroupedDisplay()
    {
        coreui::LoadDefaultGridCfg(config, QStringLiteral("收据统计明细"), true);
        grid = std::make_unique<coreui::ConfiguredGrid>();
        grid->resize(1280, 800);
        grid->show();
    }
    void show(core::MemTable *rows)
    {
        grid->setTable(rows);
        grid->setColumns(printing::DetailStatisticsColumns(config, QStringLiteral("tablecode"), true));
        grid->repaint();
        QCoreApplication::processEvents();
    }
};

void BM_DetailStatistics_ServerAndTransfer(benchmark::State &state)
{
    server();
    int rows = 0;
    double measured = 0, floor = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        core::MemTable table;
        loadRows(table);
        rows = table.rowCount();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        measured += seconds;
        if (rows != kBills * kLinesPerBill) {
            state.SkipWithError("not every line arrived");
            break;
        }
        if (!benchsupport::AddFloor(state, floorSeconds(), floor))
            break;
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    benchsupport::ReportFloor(state, measured, floor);
}

void BM_DetailStatistics_GroupedDisplay(benchmark::State &state)
{
    server();
    core::MemTable table;
    loadRows(table);
    GroupedDisplay display;
    int groups = 0;
    for (auto _ : state) {
        display.show(&table);
        state.PauseTiming();
        // Counted while the rows are shown: detaching them ends the grouping.
        groups = display.grid->model()->grouping().groupCount();
        display.grid->setTable(nullptr);
        state.ResumeTiming();
    }
    state.counters["groups"] = groups;
}

void BM_DetailStatistics_EndToEnd(benchmark::State &state)
{
    server();
    GroupedDisplay display;
    double measured = 0, floor = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto table = std::make_unique<core::MemTable>();
        loadRows(*table);
        display.show(table.get());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        measured += seconds;
        // A time for fewer lines than asked for is no figure.
        if (table->rowCount() != kBills * kLinesPerBill) {
            state.SkipWithError("not every line arrived");
            break;
        }
        display.grid->setTable(nullptr);
        table.reset();
        if (!benchsupport::AddFloor(state, floorSeconds(), floor))
            break;
        state.ResumeTiming();
    }
    benchsupport::ReportFloor(state, measured, floor);
}

} // namespace

BENCHMARK(BM_DetailStatistics_ServerAndTransfer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetailStatistics_GroupedDisplay)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetailStatistics_EndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    return benchsupport::RunQtBenchmarks(argc, argv);
}
