// The Excel import of 10,000 products end to end: the import run on its worker
// thread, one AA_InputData per row to the reference server on loopback, every
// result handed to the UI thread, until the run has ended. Each iteration
// imports new codes into the same account set.

#include "imports/ImportEngine.h"

#include "coreui/HandOff.h"

#include "support/InProcessServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalSpy>

namespace {

constexpr int kProducts = 10000;

QList<QStringList> ProductRows(int run)
{
    QList<QStringList> rows;
    rows.reserve(kProducts);
    for (int i = 1; i <= kProducts; ++i)
        rows.append({QStringLiteral("BI%1-%2").arg(run).arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("导入产品%1").arg(i),
                     QStringLiteral("型号%1").arg(i % 50), QStringLiteral("办公用品"), QStringLiteral("个"),
                     QString::number(i % 1000 + 0.5), QStringLiteral("69%1").arg(10000000000LL + i)});
    return rows;
}

void ImportTenThousandProducts(benchmark::State &state)
{
    const QStringList headings{QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("规格型号"),
                               QStringLiteral("类别"),     QStringLiteral("单位"),     QStringLiteral("单价"),
                               QStringLiteral("条码")};
    int run = 0;
    int imported = 0;
    int failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        imports::ImportRunSetup setup;
        setup.kind = imports::ProductsKind;
        setup.mapping = imports::EmptyMapping(setup.kind);
        imports::AutoMatch(setup.mapping, headings);
        setup.rows = ProductRows(++run);
        imports::ImportEngine engine;
        QSignalSpy finished(&engine, &imports::ImportEngine::runFinished);
        state.ResumeTiming();
        engine.start(std::move(setup));
        if (!finished.wait(600000))
            state.SkipWithError("the run did not end");
        coreui::WaitForWorkers();
        imported = static_cast<int>(engine.successes().size());
        failed = static_cast<int>(engine.failures().size());
    }
    state.counters["rows_imported"] = imported;
    state.counters["rows_failed"] = failed;
}
BENCHMARK(ImportTenThousandProducts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::InProcessServer server;
    if (!server.started())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    coreui::WaitForWorkers(30000);
    return 0;
}
