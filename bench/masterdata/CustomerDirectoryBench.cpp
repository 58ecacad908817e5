// The customer directory over 100,000 customers on the reference server on
// loopback: the first page (grid set-up and read), a search, a page turn,
// all rows, and a batch update of 1,000 selected rows. Each figure is the
// time from the command to the list shown (or the batch finished).

#include "Database.h"
#include "../server/BenchCustomers.h"
#include "ReceiptServer.h"

#include "core/ClientSession.h"
#include "core/WebService.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "masterdata/CustomerDirectory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace
{

constexpr int kCustomers = 100000;

struct BenchServer {
    QTemporaryDir dir;
    std::unique_ptr<server::ReceiptServer> srv;

    BenchServer()
    {
        server::ServerOptions options;
        options.dataFolder = dir.filePath(QStringLiteral("data")).toStdString();
        options.port = 0;
        srv = std::make_unique<server::ReceiptServer>(options);
        srv->open();
        server::Connection c = srv->database().account(1);
        benchdata::AddCustomers(c, kCustomers);
        const int port = srv->start();
        for (const char *name : {"cltconcfg.db", "cltgridcfg.db", "cltprintcfg.db"})
            QFile::copy(QDir(QStringLiteral(RECEIPT_APP_DIR)).filePath(QString::fromLatin1(name)),
                        dir.filePath(QString::fromLatin1(name)));
        core::ClientSession &session = core::Session();
        session.BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"), port, 8.2);
        session.AppDir = dir.path();
        session.accountid = 1;
        session.opid = 1;
        session.SessionToken = QByteArray::fromStdString(srv->openSession(1, 1));
        // The administrator of a new data folder.
        session.OperatorName = QStringLiteral("管理员");
        session.rightname = QStringLiteral("管理员权限");
    }
};

BenchServer &Server()
{
    static BenchServer instance;
    return instance;
}

// Runs a command and waits for the list to be shown; the seconds it took.
template <typename Signal, typename F> double Timed(masterdata::CustomerDirectory &window, Signal signal, F &&command)
{
    QSignalSpy done(&window, signal);
    QElapsedTimer clock;
    clock.start();
    command();
    while (done.isEmpty())
        done.wait(60000);
    return clock.nsecsElapsed() / 1e9;
}

// An open directory, its first page shown.
std::unique_ptr<masterdata::CustomerDirectory> OpenWindow(double *seconds = nullptr)
{
    Server();
    auto window = std::make_unique<masterdata::CustomerDirectory>();
    const double t = Timed(*window, &coreui::PagedDirectory::pageLoaded, [&] { window->show(); });
    if (seconds)
        *seconds = t;
    return window;
}

void BM_FirstPage(benchmark::State &state)
{
    for (auto _ : state) {
        double seconds = 0;
        auto window = OpenWindow(&seconds);
        state.SetIterationTime(seconds);
        if (window->table().rowCount() != 100)
            state.SkipWithError("first page is not 100 rows");
        window.reset();
        coreui::WaitForWorkers();
    }
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Search(benchmark::State &state)
{
    auto window = OpenWindow();
    int i = 0;
    for (auto _ : state) {
        window->searchModeBox()->setCurrentIndex(0);
        window->searchBox()->setText(QStringLiteral("客户名称%1有限").arg(77777 + i++));
        state.SetIterationTime(Timed(*window, &coreui::PagedDirectory::pageLoaded, [&] { window->search(); }));
        if (window->table().rowCount() != 1)
            state.SkipWithError("the search did not find its customer");
    }
}
BENCHMARK(BM_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageTurn(benchmark::State &state)
{
    auto window = OpenWindow();
    for (auto _ : state) {
        state.SetIterationTime(
            Timed(*window, &coreui::PagedDirectory::pageLoaded, [&] { window->page(core::PageAction::Next); }));
        if (window->table().rowCount() != 100)
            state.SkipWithError("a page is not 100 rows");
    }
}
BENCHMARK(BM_PageTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AllRows(benchmark::State &state)
{
    auto window = OpenWindow();
    for (auto _ : state) {
        state.SetIterationTime(
            Timed(*window, &coreui::PagedDirectory::pageLoaded, [&] { window->page(core::PageAction::All); }));
        if (window->table().rowCount() != kCustomers)
            state.SkipWithError("not all rows");
        state.PauseTiming();
        window->page(core::PageAction::First);
        coreui::WaitForWorkers();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AllRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BatchUpdate1000(benchmark::State &state)
{
    auto window = OpenWindow();
    Timed(*window, &coreui::PagedDirectory::pageLoaded, [&] { window->page(core::PageAction::All); });
    int value = 1;
    for (auto _ : state) {
        auto *view = window->grid()->view();
        view->clearSelection();
        view->selectionModel()->select(
            QItemSelection(window->grid()->model()->index(0, 0), window->grid()->model()->index(999, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        state.SetIterationTime(Timed(*window, &masterdata::CustomerDirectory::batchFinished,
                                     [&] { window->updateStopFlag(value, QString()); }));
        value = 1 - value;
    }
}
BENCHMARK(BM_BatchUpdate1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    coreui::WaitForWorkers();
    return 0;
}
