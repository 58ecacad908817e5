// The customer directory over 100,000 customers on the reference server on
// loopback: the first page (grid set-up and read), a search, a page turn,
// all rows, and a batch update of 1,000 selected rows. Each figure is the
// time from the command to the list shown (or the batch finished).

#include "../server/BenchCustomers.h"
#include "../support/LoopbackServer.h"
#include "../support/QtBenchMain.h"
#include "../support/SignalTiming.h"
#include "../support/SqliteFloor.h"
#include "../support/WindowOpenings.h"

#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "masterdata/CustomerDirectory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <string>

namespace
{

using benchsupport::SecondsUntil;

constexpr int kCustomers = 100000;
// "全部" is also read over a million customers: a reply of over 400 MB.
constexpr int kMillionCustomers = 1000000;

struct BenchServer {
    benchsupport::LoopbackServer loopback;

    explicit BenchServer(int customers)
    {
        server::Connection c = loopback.account();
        benchdata::AddCustomers(c, customers);
        loopback.start();
    }
};

// The server of `customers` customers, the client session pointed at it.
BenchServer &Server(int customers = kCustomers)
{
    static BenchServer *current = nullptr;
    static BenchServer instance(kCustomers);
    BenchServer *wanted = &instance;
    if (customers == kMillionCustomers) {
        static BenchServer million(kMillionCustomers);
        wanted = &million;
    }
    if (current != wanted) {
        current = wanted;
        current->loopback.pointSession();
    }
    return *current;
}

// An open directory over `customers`, its first page shown.
std::unique_ptr<masterdata::CustomerDirectory> OpenWindowOver(int customers, double *seconds = nullptr)
{
    Server(customers);
    return benchsupport::ShowWindow<masterdata::CustomerDirectory>(&coreui::PagedDirectory::pageLoaded,
                                                                   seconds);
}

std::unique_ptr<masterdata::CustomerDirectory> OpenWindow(double *seconds = nullptr)
{
    return OpenWindowOver(kCustomers, seconds);
}

void BM_FirstPage(benchmark::State &state)
{
    benchsupport::TimeOpenings(
        state, OpenWindow, [](masterdata::CustomerDirectory &w) { return w.table().rowCount() == 100; },
        "first page is not 100 rows");
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Search(benchmark::State &state)
{
    auto window = OpenWindow();
    int i = 0;
    for (auto _ : state) {
        window->searchModeBox()->setCurrentIndex(0);
        window->searchBox()->setText(QStringLiteral("客户名称%1有限").arg(77777 + i++));
        state.SetIterationTime(
            SecondsUntil(window.get(), &coreui::PagedDirectory::pageLoaded, [&] { window->search(); }));
        if (window->table().rowCount() != 1)
            state.SkipWithError("the search did not find its customer");
    }
}
BENCHMARK(BM_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageTurn(benchmark::State &state)
{
    auto window = OpenWindow();
    for (auto _ : state) {
        state.SetIterationTime(SecondsUntil(window.get(), &coreui::PagedDirectory::pageLoaded,
                                            [&] { window->page(core::PageAction::Next); }));
        if (window->table().rowCount() != 100)
            state.SkipWithError("a page is not 100 rows");
    }
}
BENCHMARK(BM_PageTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// "全部" over the customers the argument says, and in the same iterations its
// floor: the sqlite3 command line printing the same rows of the same statement
// to /dev/null. Reported time: the window's; counters: the floor and the ratio.
void BM_AllRows(benchmark::State &state)
{
    const int customers = static_cast<int>(state.range(0));
    auto window = OpenWindowOver(customers);
    const std::string floorCommand =
        "sqlite3 -batch -readonly '" + Server(customers).loopback.path().toStdString() +
        "/data/account1.db' 'SELECT * FROM v_aa_companylist a WHERE 1=1 and a.useflag=0 ORDER BY companyid asc' "
        "> /dev/null";
    double window_seconds = 0, floor = 0;
    for (auto _ : state) {
        const double seconds = SecondsUntil(window.get(), &coreui::PagedDirectory::pageLoaded,
                                            [&] { window->page(core::PageAction::All); });
        state.SetIterationTime(seconds);
        window_seconds += seconds;
        if (window->table().rowCount() != customers) {
            state.SkipWithError("not all rows");
            break;
        }
        window->page(core::PageAction::First);
        coreui::WaitForWorkers();
        if (!benchsupport::AddFloor(state, benchsupport::FloorSeconds(floorCommand), floor))
            break;
    }
    benchsupport::ReportFloor(state, window_seconds, floor);
}
BENCHMARK(BM_AllRows)
    ->Arg(kCustomers)
    ->Arg(kMillionCustomers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BatchUpdate1000(benchmark::State &state)
{
    auto window = OpenWindow();
    SecondsUntil(window.get(), &coreui::PagedDirectory::pageLoaded,
                 [&] { window->page(core::PageAction::All); });
    int value = 1;
    for (auto _ : state) {
        auto *view = window->grid()->view();
        view->clearSelection();
        view->selectionModel()->select(
            QItemSelection(window->grid()->model()->index(0, 0), window->grid()->model()->index(999, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        state.SetIterationTime(SecondsUntil(window.get(), &masterdata::CustomerDirectory::batchFinished,
                                            [&] { window->updateStopFlag(value, QString()); }));
        value = 1 - value;
    }
}
BENCHMARK(BM_BatchUpdate1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::RunQtBenchmarks(argc, argv, [] { coreui::WaitForWorkers(); });
}
