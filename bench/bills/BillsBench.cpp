// Receipts against the reference server (in-process, on a copy of the demo
// company): from the ribbon command to a new receipt window ready for typing
// (grid configured, choice lists and labels loaded); the save of a receipt of
// 100 lines (request built, server transaction, reply), and of 500 lines
// beside its floor; the goods picker's
// first page of 100 products, each with a picture: the list shown, and all
// thumbnails shown; and the batch save of 500 customers with 5 lines each
// through the batch window, with the longest gap of a 10 ms timer on the UI
// thread meanwhile.

#include "bills/BatchReceiptFrame.h"
#include "bills/BatchReceiptWindow.h"
#include "bills/BillWindowFactories.h"
#include "bills/GoodsPicker.h"
#include "bills/NewReceiptWindow.h"
#include "core/ReceiptLineRule.h"
#include "bills/ReceiptSave.h"
#include "core/AmountRules.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "shell/MainWindow.h"
#include "support/InProcessServer.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMdiArea>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <string>
#include <cstdlib>
#include <chrono>

#include <filesystem>
#include <fstream>

namespace
{

// Points to the server that lives in main, and is set there before the benchmarks run.
testsupport::InProcessServer *g_server = nullptr;

// Returns true as soon as done() holds, without waiting if it holds at once, and false when it
// still fails after more than ms milliseconds.
bool WaitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // qWait runs the event loop while it waits. A plain sleep would hold back the queued
        // signals and timers that the conditions depend on.
        QTest::qWait(5);
    }
    return true;
}

void NewReceiptReady(benchmark::State &state)
{
    // One main window serves all iterations, so its construction is not timed; each iteration
    // opens and closes a receipt window inside it.
    shell::MainWindow window;
    window.show();
    for (auto _ : state) {
        window.RunCommand(QStringLiteral("B_Y_NewYmx"));
        // Ready: every loader of the window (labels, header, grid and lists) has ended.
        coreui::WaitForWorkers(60000);
        state.PauseTiming();
        if (QMdiSubWindow *sub = window.workArea()->activeSubWindow())
            sub->close();
        // No event loop is running between iterations, so deferred deletions are carried out here.
        // Otherwise closed windows would pile up and weigh on later iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(NewReceiptReady)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The floor of a receipt save: the sqlite3 command line inserting
// the rows the save stored (as INSERT statements of their values) in one
// transaction. Returns its seconds, or -1; the rows it added are removed.
double InsertFloorSeconds(long long saleid)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(g_server->accountDatabase().c_str(), &db) != SQLITE_OK)
        return -1;
    // The column names come from the table itself, so the copy follows its schema. The key is left
    // out so that SQLite gives the copied rows new ids.
    std::string columns;
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('ss_saledetail') WHERE name <> 'saledetailid'",
                           -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            columns += (columns.empty() ? "" : ",") + std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    std::string quoted;
    // Turns the list into one SQL expression. For "saleid,name" the first pass ends at 6 and gives
    // quote(saleid), the second ends at the length, 11, and gives quote(name); then at is 12 and
    // the loop stops. quote() writes a NULL as the text NULL; a bare NULL would make the whole
    // joined row NULL.
    for (size_t at = 0, next; at <= columns.size(); at = next + 1) {
        next = columns.find(',', at);
        if (next == std::string::npos)
            next = columns.size();
        quoted += (quoted.empty() ? "" : " || ',' || ") + std::string("quote(") + columns.substr(at, next - at) + ")";
    }
    // Each stored row comes back as one text of ready SQL literals and goes unchanged between the
    // brackets of VALUES. BEGIN and COMMIT put all the inserts in one transaction, so the floor
    // pays for one commit and not for one per line.
    std::string script = "BEGIN;\n";
    {
        sqlite3_stmt *s = nullptr;
        const std::string sql = "SELECT " + quoted + " FROM ss_saledetail WHERE saleid = " + std::to_string(saleid) +
                                " ORDER BY saledetailid";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW)
            script += "INSERT INTO ss_saledetail (" + columns + ") VALUES (" +
                      reinterpret_cast<const char *>(sqlite3_column_text(s, 0)) + ");\n";
        sqlite3_finalize(s);
    }
    script += "COMMIT;\n";
    // The highest id before the script runs separates the stored rows from the copies: with 700
    // here, the clean-up deletes from 701 up. An empty table gives 0 through ifnull.
    long long before = 0;
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT ifnull(max(saledetailid), 0) FROM ss_saledetail", -1, &s, nullptr);
        if (s && sqlite3_step(s) == SQLITE_ROW)
            before = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    const std::string file = g_server->accountDatabase() + ".floor.sql";
    {
        // The inner scope closes the stream, so the script is fully written before the clock
        // starts and sqlite3 reads it.
        std::ofstream out(file);
        out << script;
    }
    const std::string command = "sqlite3 -batch '" + g_server->accountDatabase() + "' < '" + file + "' > /dev/null";
    // The time covers the whole command: starting the shell and sqlite3, parsing the script, and
    // the transaction.
    const auto start = std::chrono::steady_clock::now();
    const bool ok = std::system(command.c_str()) == 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Runs whether or not the command succeeded, so each iteration finds the table without the
    // copies of the one before.
    sqlite3_exec(db, ("DELETE FROM ss_saledetail WHERE saledetailid > " + std::to_string(before)).c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    return ok ? seconds : -1;
}

// The save of a receipt of `count` lines; with the floor, in the same
// iterations, the sqlite3 command line inserting the same rows in one
// transaction (counters sqlite3_ms and ratio_to_sqlite3).
void SaveLines(benchmark::State &state, int count, bool withFloor)
{
    // One client serves all iterations, so anything it keeps between requests is there for the
    // later saves.
    core::HttpClient client;
    double measured = 0, floor = 0;
    for (auto _ : state) {
        // Building the lines stands for the user's typing and is not timed.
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
        // Installed once the columns exist and before the first append, so that the rule is in
        // place for every line. The loop below writes qty and price but not amt.
        core::InstallLineAmountRule(lines);
        for (int i = 0; i < count; ++i) {
            lines.append();
            // Products repeat after 30 lines and quantities after 7. Line i = 30 has goodsid 1
            // again, code CP00001, quantity 3 and price 32.5.
            lines.setFieldValue(u"goodsid", 1 + i % 30);
            lines.setFieldValue(u"tablecode", QStringLiteral("CP%1").arg(1 + i % 30, 5, 10, QLatin1Char('0')));
            lines.setFieldValue(u"name", QStringLiteral("项目%1").arg(i));
            lines.setFieldValue(u"qty", 1 + i % 7);
            lines.setFieldValue(u"price", 2.5 + i);
            lines.post();
        }
        state.ResumeTiming();
        // A second stopwatch over the same span as the benchmark's own, because the ratio to the
        // floor needs the seconds inside the loop.
        const auto start = std::chrono::steady_clock::now();
        bills::ReceiptSaveInput input;
        input.operatorName = core::Session().OperatorName;
        input.currencySign = core::Session().amtunit;
        input.header.billDate = QDate::currentDate();
        input.header.customerName = QStringLiteral("散客");
        // Summing the lines is part of preparing the request, so it falls within the timed span.
        const core::BillTotals totals = core::SumBillLines(lines);
        input.totalQty = totals.qty;
        input.totalAmt = totals.amt;
        const bills::PreparedReceiptSave save = bills::PrepareReceiptSave(input, lines);
        const bills::ReceiptSaveOutcome outcome = bills::SendReceiptSave(client, save);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A save counts as done only with an empty result text and a positive id; the floor needs
        // that id to find the rows again.
        if (!outcome.result.isEmpty() || outcome.newSaleId <= 0) {
            state.SkipWithError(outcome.result.toStdString().c_str());
            break;
        }
        if (!withFloor)
            continue;
        // The floor runs with the timing paused, so the reported time is that of the save alone.
        state.PauseTiming();
        measured += seconds;
        const double f = InsertFloorSeconds(outcome.newSaleId);
        if (f < 0) {
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
            break;
        }
        floor += f;
        state.ResumeTiming();
    }
    if (withFloor) {
        // Mean milliseconds per iteration; the lower bound of 1 avoids dividing by zero. The ratio
        // is taken over the totals: saves of 0.6 s against a floor of 0.2 s give 3.
        state.counters["sqlite3_ms"] = floor * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
        state.counters["ratio_to_sqlite3"] = floor > 0 ? measured / floor : 0;
    }
}

void SaveHundredLines(benchmark::State &state)
{
    SaveLines(state, 100, false);
}
BENCHMARK(SaveHundredLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void SaveFiveHundredLines(benchmark::State &state)
{
    SaveLines(state, 500, true);
}
BENCHMARK(SaveFiveHundredLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// 100 products in use, each with a stored picture and its thumbnail.
bool AddPicturedProducts(const testsupport::InProcessServer &server)
{
    // Writes straight into the server's database and file directory, without requests. main calls
    // it before any benchmark runs.
    const std::string dbFile = server.accountDatabase();
    sqlite3 *db = nullptr;
    if (sqlite3_open(dbFile.c_str(), &db) != SQLITE_OK)
        return false;
    // The recursive query counts n from 1 to 100; n = 7 gives code BP00007, price 7.5 and barcode
    // 777. Existing picture rows are deleted first, then each product, the demo's own included,
    // gets exactly one default picture.
    const char *sql =
        "INSERT INTO aa_goods (tablecode, name, namecode, goodsmodal, goodstypeid, unit_name, price, barcode, useflag) "
        "SELECT 'BP' || printf('%05d', n), '样品' || n, 'YP', 'M', 2, '个', n + 0.5, '77' || n, 0 FROM "
        "(WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100) SELECT n FROM c);"
        "DELETE FROM aa_picfile;"
        "INSERT INTO aa_picfile (referbilltype, refermasterid, defaultflag, filename, filetype) "
        "SELECT 0, goodsid, 1, 'bench-' || goodsid || '.png', 'png' FROM aa_goods;";
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    std::vector<long long> ids;
    sqlite3_stmt *s = nullptr;
    // Reads the ids of all products, not just the hundred new ones, because the statement above
    // gave every product a picture row.
    sqlite3_prepare_v2(db, "SELECT goodsid FROM aa_goods", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    // A 48 x 48 picture of a few kilobytes per product.
    QImage image(48, 48, QImage::Format_RGB32);
    // The files go beside the database under files/attach. The row's name bench-12.png has its
    // thumbnail in s_bench-12.png.
    const auto attach = std::filesystem::path(dbFile).parent_path() / "files" / "attach";
    std::filesystem::create_directories(attach);
    for (long long id : ids) {
        // The hue steps by 37 degrees per id: ids 1, 2 and 10 give 37, 74 and 10. As 37 and 360
        // share no factor, a hue returns only after 360 ids.
        image.fill(QColor::fromHsv(int(id * 37 % 360), 160, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        image.save(&buffer, "PNG");
        std::ofstream(attach / ("s_bench-" + std::to_string(id) + ".png"), std::ios::binary)
            .write(bytes.constData(), bytes.size());
    }
    return ok;
}

// From opening the picker to its list (or also every thumbnail) shown.
void PickerPage(benchmark::State &state, bool thumbnails)
{
    for (auto _ : state) {
        bills::GoodsPicker picker;
        // Both spies are attached before the picker is shown, so that neither signal can be
        // missed.
        QSignalSpy page(&picker, &bills::GoodsPicker::pageLoaded);
        QSignalSpy pictures(&picker, &bills::GoodsPicker::thumbnailsLoaded);
        QElapsedTimer timer;
        timer.start();
        picker.show();
        QSignalSpy &until = thumbnails ? pictures : page;
        // Events are processed in short turns, as loading and painting need the event loop, and
        // the wait ends soon after the signal. After 30 seconds it gives up and the check below
        // reports it.
        while (until.isEmpty() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (until.isEmpty() || picker.goods().rowCount() != 100)
            state.SkipWithError("the picker's page did not come");
        state.PauseTiming();
        // When only the list is timed, thumbnails may still be loading. They finish here, untimed,
        // before this picker is destroyed and the next one starts.
        coreui::WaitForWorkers(30000);
        picker.hide();
        state.ResumeTiming();
    }
}
void PickerListShown(benchmark::State &state)
{
    PickerPage(state, false);
}
void PickerThumbnailsShown(benchmark::State &state)
{
    PickerPage(state, true);
}
BENCHMARK(PickerListShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(PickerThumbnailsShown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// 500 customers in a category of their own and a template of 5 lines that
// sorts first.
bool AddBatchData()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(g_server->accountDatabase().c_str(), &db) != SQLITE_OK)
        return false;
    // All inserts form one transaction. sqlite3_exec stops at the first error, and closing the
    // connection then rolls back what was begun, so a failure leaves no partial data. The max()
    // subqueries pick the category and the template just inserted, whose ids are the highest.
    QString sql = QStringLiteral(
        "BEGIN;"
        "INSERT INTO aa_companytype (parentid, name, levelcode, tablecode) VALUES (-1, '批量客户', '99', '99');"
        "INSERT INTO aa_chargemodal (name, defaultflag, useflag) VALUES ('五项收费', 1, 0);"
        "INSERT INTO aa_chargemodaldetail (chargemodalid, goodsid, tablecode, name, goodsmodal, unit_name, qty, "
        "price, amt, d_remark) SELECT (SELECT max(chargemodalid) FROM aa_chargemodal), goodsid, tablecode, name, "
        "goodsmodal, unit_name, 1 + goodsid % 3, price, price, '' FROM aa_goods ORDER BY goodsid LIMIT 5;");
    // arg() replaces every %1 in the statement: i = 7 gives PL0007, 批量客户0007 and phone 01000007.
    for (int i = 0; i < 500; ++i)
        sql += QStringLiteral("INSERT INTO aa_company (tablecode, name, linkman, phone, adr, companytypeid, useflag) "
                              "VALUES ('PL%1', '批量客户%1', '联系人%1', '0100%1', '批量路%1号', "
                              "(SELECT max(companytypeid) FROM aa_companytype), 0);")
                   .arg(i, 4, 10, QLatin1Char('0'));
    sql += QStringLiteral("COMMIT;");
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void BatchSaveFiveHundredCustomers(benchmark::State &state)
{
    // Static, so the data goes in once even if the library calls this function again; a second
    // call would add another category and 500 more customers.
    static const bool added = AddBatchData();
    if (!added) {
        state.SkipWithError("batch data could not be added");
        return;
    }
    double longestGap = 0;
    int saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *window = new bills::BatchReceiptWindow; // deletes itself when closed
        // Attached before show(), which sets off the loading, so the first signals are counted.
        QSignalSpy customers(window, &bills::BatchReceiptWindow::customersLoaded);
        QSignalSpy tree(window, &bills::BatchReceiptWindow::categoriesLoaded);
        window->show();
        WaitUntil([&]() { return tree.count() > 0 && customers.count() > 0; }, 60000);
        coreui::WaitForWorkers(60000);
        QTreeWidget *categories = window->categoryTree();
        QTreeWidgetItem *batchCategory = nullptr;
        for (QTreeWidgetItemIterator it(categories); *it; ++it)
            if ((*it)->text(0) == QStringLiteral("批量客户"))
                batchCategory = *it;
        if (!batchCategory) {
            state.SkipWithError("no batch category");
            delete window;
            return;
        }
        // Setting the current item does not emit itemClicked, so the signal is sent by hand as a
        // mouse click would do. The first customer list raised the count to 1; a count above 1
        // means the category's list has come.
        categories->setCurrentItem(batchCategory);
        Q_EMIT categories->itemClicked(batchCategory, 0);
        WaitUntil([&]() { return customers.count() > 1; }, 60000);
        coreui::WaitForWorkers(60000);
        // Checked before the clock runs, so the figure stands for 500 receipts of 5 lines, 2,500
        // lines in all.
        if (window->customers().rowCount() != 500 || window->frame()->lines().rowCount() != 5) {
            state.SkipWithError("the batch window did not list 500 customers and 5 lines");
            delete window;
            return;
        }
        window->customerGrid()->view()->selectAll();
        // Nobody is there to answer a message box. Only the exact question about saving the batch
        // gets Yes; any other box gets No, so an unexpected question is not agreed to.
        coreui::MessageSeam::setHandler([](const coreui::ShownMessage &m) {
            return m.text == QStringLiteral("是否确定批量保存当前已勾选客户列表的收据？") ? QMessageBox::Yes
                                                                                          : QMessageBox::No;
        });
        // The UI thread's answer time: the longest gap between two ticks.
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        // A tick can arrive only when the UI thread gets back to its event loop. If that thread is
        // busy for 80 ms, the next tick comes at least 80 ms after its start and the gap shows it.
        // The precise type keeps the timer's own tolerance out of the result.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&]() {
            gap = std::max(gap, sinceTick.restart());
        });
        QSignalSpy finished(window, &bills::BatchReceiptWindow::batchFinished);
        state.ResumeTiming();
        // Started before the click, so work done directly in the button's handler counts towards
        // the gap as well.
        sinceTick.start();
        tick.start(10);
        window->frame()->batchSaveButton()->click();
        WaitUntil([&]() { return finished.count() > 0; }, 600000);
        state.PauseTiming();
        // Stopped before the waiting and closing below, so that the clean-up cannot lengthen the
        // gap. The handler is cleared too, as it is set globally and would outlive this function.
        tick.stop();
        coreui::MessageSeam::clearHandler();
        coreui::WaitForWorkers(60000);
        longestGap = std::max(longestGap, double(gap));
        // A customer counts as saved when its row is no longer selected: 3 rows still selected
        // give 497. It has to be read before the window closes.
        saved = 500 - int(window->customerGrid()->selectedRows().size());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["longest_ui_gap_ms"] = longestGap;
    state.counters["receipts_saved"] = saved;
}
BENCHMARK(BatchSaveFiveHundredCustomers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin. Offscreen lets the windows run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::InProcessServer server;
    if (!server.started())
        return 1;
    g_server = &server;
    // main performs no login, so these session values are filled in by hand. SaveLines takes its
    // currency sign from amtunit.
    core::ClientSession &s = core::Session();
    s.point_amt = 2;
    s.amtunit = QStringLiteral("￥");
    s.WorkAreaWidth = 1000;
    s.WorkAreaHeight = 700;
    // Needed before the picker benchmarks, which fail unless the first page holds 100 products.
    if (!AddPicturedProducts(server))
        return 1;
    coreui::CreateSharedWaitWindow();
    bills::RegisterBillWindows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Background work must end before the wait window goes and before main's locals are destroyed,
    // the server first and the application last.
    coreui::WaitForWorkers(30000);
    coreui::DestroySharedWaitWindow();
    return 0;
}
