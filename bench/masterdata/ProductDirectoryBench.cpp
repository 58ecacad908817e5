// The product directory over 100,000 products on the reference server on
// loopback, the first 1,000 with a picture: a page of 100 products, each with
// its small picture downloaded before the page is shown. Each figure is the
// time from the command to the page shown.

#include "../support/LoopbackServer.h"
#include "../support/QtBenchMain.h"
#include "../support/SignalTiming.h"
#include "../support/WindowOpenings.h"
#include "FileStore.h"

#include "coreui/HandOff.h"
#include "masterdata/ProductDirectory.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <memory>
#include <utility>

namespace
{

constexpr int kProducts = 100000;
constexpr int kPictured = 1000;

// A small PNG of the size a product list shows.
std::string Thumbnail()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

void AddProducts(server::Database &db, server::Connection &c)
{
    server::Transaction t(c);
    server::Statement goods = c.prepare(
        "INSERT INTO aa_goods (tablecode, name, namecode, goodsmodal, goodstypeid, unit_name, price, barcode, useflag, "
        "startdate, updatetime, updateop) VALUES (?, ?, ?, ?, 5, '个', 12.5, ?, 0, '2023-09-01', "
        "'2023-09-01 10:00:00', '管理员')");
    for (int i = 1; i <= kProducts; ++i) {
        sqlite3_reset(goods.get());
        char code[16];
        std::snprintf(code, sizeof code, "BP%06d", i);
        goods.bind(1, code).bind(2, "产品名称" + std::to_string(i)).bind(3, "CPMC" + std::to_string(i));
        goods.bind(4, "型号" + std::to_string(i % 50)).bind(5, "69" + std::to_string(10000000000LL + i));
        goods.run();
    }
    // The pictures of the first products after the demo's.
    server::Statement first = c.prepare("SELECT min(goodsid) FROM aa_goods WHERE tablecode LIKE 'BP%'");
    first.step();
    const long long from = first.integer(0);
    server::Statement picture = c.prepare(
        "INSERT INTO aa_picfile (opid, opdate, referbilltype, refermasterid, referdetailid, defaultflag, username, "
        "filename, filetype, upstatus, showflag) VALUES (1, '2023-09-01 10:00:00', 0, ?, 0, 1, '管理员', ?, 'png', 1, "
        "1)");
    const std::string png = Thumbnail();
    const auto store = db.fileStore() / "attach";
    for (int i = 0; i < kPictured; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "{5B0C1E2A-0000-4000-8000-%012d}.png", i);
        sqlite3_reset(picture.get());
        picture.bind(1, from + i).bind(2, name);
        picture.run();
        server::FileStore::write(store / (std::string("s_") + name), png);
    }
    t.commit();
}

struct BenchServer {
    benchsupport::LoopbackServer loopback;

    BenchServer()
    {
        server::Connection c = loopback.account();
        AddProducts(loopback.database(), c);
        loopback.start();
    }
};

BenchServer &Server()
{
    static BenchServer instance;
    return instance;
}

// Runs a command and waits for the page to be shown; the seconds it took.
template <typename F> double Timed(masterdata::ProductDirectory &window, F &&command)
{
    return benchsupport::SecondsUntil(&window, &coreui::PagedDirectory::pageLoaded, std::forward<F>(command));
}

// Rows of the page with a picture.
int Pictured(masterdata::ProductDirectory &window)
{
    core::MemTable &t = window.table();
    const int col = t.fieldIndex(u"picfile");
    int n = 0;
    for (int r = 0; col >= 0 && r < t.rowCount(); ++r)
        n += t.bytes(r, col).isEmpty() ? 0 : 1;
    return n;
}

// The first page: grid set-up, the read of 100 products and their 100 pictures.
void BM_FirstPageWithThumbnails(benchmark::State &state)
{
    Server();
    benchsupport::TimeOpenings(
        state,
        [](double *seconds) {
            return benchsupport::ShowWindow<masterdata::ProductDirectory>(&coreui::PagedDirectory::pageLoaded,
                                                                          seconds);
        },
        [](masterdata::ProductDirectory &w) { return w.table().rowCount() == 100 && Pictured(w) >= 70; },
        "the first page is not 100 rows with their pictures");
}
BENCHMARK(BM_FirstPageWithThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The next pages, every product with its picture.
void BM_PageTurnWithThumbnails(benchmark::State &state)
{
    Server();
    auto window = std::make_unique<masterdata::ProductDirectory>();
    Timed(*window, [&] { window->show(); });
    for (auto _ : state) {
        state.SetIterationTime(Timed(*window, [&] { window->page(core::PageAction::Next); }));
        if (window->table().rowCount() != 100 || Pictured(*window) != 100)
            state.SkipWithError("a page is not 100 rows with their pictures");
    }
}
BENCHMARK(BM_PageTurnWithThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::RunQtBenchmarks(argc, argv, [] { coreui::WaitForWorkers(); });
}
