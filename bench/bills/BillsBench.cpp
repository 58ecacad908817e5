// Receipts against the reference server (in-process, on a copy of the demo
// company): from the ribbon command to a new receipt window ready for typing
// (grid configured, choice lists and labels loaded), and the save of a
// receipt of 100 lines (request built, server transaction, reply).

#include "bills/BillWindowFactories.h"
#include "bills/NewReceiptWindow.h"
#include "bills/ReceiptLineRule.h"
#include "bills/ReceiptSave.h"
#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/HandOff.h"
#include "coreui/WaitPopup.h"
#include "shell/MainWindow.h"
#include "support/InProcessServer.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

namespace
{


void NewReceiptReady(benchmark::State &state)
{
    shell::MainWindow window;
    window.show();
    for (auto _ : state) {
        window.RunCommand(QStringLiteral("B_Y_NewYmx"));
        // Ready: every loader of the window (labels, header, grid and lists) has ended.
        coreui::WaitForWorkers(60000);
        state.PauseTiming();
        if (QMdiSubWindow *sub = window.workArea()->activeSubWindow())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(NewReceiptReady)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void SaveHundredLines(benchmark::State &state)
{
    core::HttpClient client;
    for (auto _ : state) {
        state.PauseTiming();
        core::MemTable lines;
        QList<core::FieldDef> fields;
        for (const char *name : {"saledetailid", "saleid", "goodsid"})
            fields.append({QString::fromLatin1(name), core::FieldKind::Int32});
        for (const char *name : {"tablecode", "name", "d_remark"})
            fields.append({QString::fromLatin1(name), core::FieldKind::WideText, 200});
        for (const char *name : {"qty", "price", "amt"})
            fields.append({QString::fromLatin1(name), core::FieldKind::Double});
        for (const char *box : core::kAmountBoxColumns)
            fields.append({QString::fromLatin1(box), core::FieldKind::WideText, 20});
        lines.create(fields);
        bills::InstallLineAmountRule(lines);
        for (int i = 0; i < 100; ++i) {
            lines.append();
            lines.setFieldValue(u"goodsid", 1 + i % 30);
            lines.setFieldValue(u"tablecode", QStringLiteral("CP%1").arg(1 + i % 30, 5, 10, QLatin1Char('0')));
            lines.setFieldValue(u"name", QStringLiteral("项目%1").arg(i));
            lines.setFieldValue(u"qty", 1 + i % 7);
            lines.setFieldValue(u"price", 2.5 + i);
            lines.post();
        }
        state.ResumeTiming();
        bills::ReceiptSaveInput input;
        input.operatorName = core::Session().OperatorName;
        input.currencySign = core::Session().amtunit;
        input.header.billDate = QDate::currentDate();
        input.header.customerName = QStringLiteral("散客");
        const bills::BillTotals totals = bills::SumBillLines(lines);
        input.totalQty = totals.qty;
        input.totalAmt = totals.amt;
        const bills::PreparedReceiptSave save = bills::PrepareReceiptSave(input, lines);
        const bills::ReceiptSaveOutcome outcome = bills::SendReceiptSave(client, save);
        if (!outcome.result.isEmpty() || outcome.newSaleId <= 0)
            state.SkipWithError(outcome.result.toStdString().c_str());
    }
}
BENCHMARK(SaveHundredLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::InProcessServer server;
    if (!server.started())
        return 1;
    core::ClientSession &s = core::Session();
    s.point_amt = 2;
    s.amtunit = QStringLiteral("￥");
    s.WorkAreaWidth = 1000;
    s.WorkAreaHeight = 700;
    coreui::CreateSharedWaitWindow();
    bills::RegisterBillWindows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    coreui::WaitForWorkers(30000);
    coreui::DestroySharedWaitWindow();
    return 0;
}
