// A configured grid over a memory table of 100,000 rows by 20 columns, side by
// side with a QStandardItemModel holding the same data in a plain table view:
// attach and first paint, sort by a text and by a number column, scroll to the end.
// The attach is also measured against its floor, a plain QTableView over a bare
// MemTableModel of the same table, the two taken in turn in the same iterations.
#include "core/MemTable.h"
#include "core/MemTableModel.h"
#include "coreui/ConfiguredGrid.h"

#include "../support/QtBenchMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>

namespace
{

// Compares a ConfiguredGrid with stock Qt table views on identical data. One shared Data object
// holds the values twice, in a MemTable and as QVariants, and is filled before any timing starts.
// Three small fixtures each create a widget, connect it to the data, show it and paint it. The
// benchmarks time that attach, or attach first and then time sorting or scrolling, with a forced
// paint inside each measurement.
constexpr int kRows = 100000;
constexpr int kTextColumns = 10;
constexpr int kNumberColumns = 10;

// Column 3 is named t3 and column 12 is named n2.
QString fieldName(int col)
{
    return col < kTextColumns ? QStringLiteral("t%1").arg(col)
                              : QStringLiteral("n%1").arg(col - kTextColumns);
}

// Texts built from common surname and name characters, numbers with two decimals.
struct Data {
    core::MemTable table;
    std::vector<std::vector<QVariant>> values; // the same values for the standard model
    QList<coreui::GridColumn> columns;

    // Fields and grid columns are built in one loop, so each column's field name matches a table
    // field. The table is created from the finished list and only then filled.
    Data()
    {
        static const char16_t chars[] =
            u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕"
            u"丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃"
            u"武戴莫孔向汤";
        // The array size includes the terminating null, which must not be drawn as a character.
        const int nchars = int(std::size(chars)) - 1;
        // A fixed seed, so each run sorts and paints the same data.
        std::mt19937 rng(42);
        QList<core::FieldDef> fields;
        for (int c = 0; c < kTextColumns + kNumberColumns; ++c) {
            core::FieldDef f;
            f.name = fieldName(c);
            f.kind = c < kTextColumns ? core::FieldKind::WideText : core::FieldKind::Double;
            f.size = 50;
            f.attributes = core::FieldAttr::AllowNull;
            fields.append(f);
            coreui::GridColumn col;
            col.field = f.name;
            col.caption = QStringLiteral("列%1").arg(c);
            col.width = 90;
            if (c >= kTextColumns) {
                col.kind = int(coreui::EditorKind::Currency);
                col.displayFormat = QStringLiteral("#,##0.00");
                col.footer = true;
                col.footerKind = coreui::SummaryKind::Sum;
            }
            columns.append(col);
        }
        table.create(fields);
        values.resize(kRows);
        for (int r = 0; r < kRows; ++r) {
            table.append();
            auto &row = values[r];
            row.resize(fields.size());
            for (int c = 0; c < fields.size(); ++c) {
                if (c < kTextColumns) {
                    QString s;
                    // Two to four characters per text.
                    const int len = 2 + int(rng() % 3);
                    for (int i = 0; i < len; ++i)
                        s += QChar(chars[rng() % nchars]);
                    row[c] = s;
                } else {
                    // Ranges from 0.00 to 99999.99: a draw of 1234567 gives 12345.67.
                    row[c] = double(rng() % 10000000) / 100.0;
                }
                // The table gets the very value kept in row, so both models show and sort the same
                // data.
                table.setValue(c, row[c]);
            }
            table.post();
        }
        table.acceptChanges();
        table.squeeze();
    }
};

// Filled at the first call. The attach benchmarks call it before their loops to keep the filling
// out of the timing. The grids and models hold a pointer to its table, which outlives them because
// it is static.
Data &data()
{
    static Data d;
    return d;
}

// repaint paints a visible widget at once instead of queueing an update; processEvents then
// handles what showing or changing it has left in the queue. Without both, the timing could stop
// before anything was drawn.
void paintNow(QWidget *w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

struct GridUnderTest {
    std::unique_ptr<coreui::ConfiguredGrid> grid;
    void attach()
    {
        grid = std::make_unique<coreui::ConfiguredGrid>();
        grid->resize(1280, 800);
        grid->setTable(&data().table);
        grid->setColumns(data().columns);
        grid->show();
        paintNow(grid.get());
    }
};

struct StandardUnderTest {
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> view;
    // Destroying a QStandardItemModel of two million items takes minutes (each
    // item looks up its index on the way out): the benchmark leaves it behind.
    ~StandardUnderTest()
    {
        // The view goes first, while the model it refers to still exists.
        view.reset();
        (void)model.release();
    }
    void attach()
    {
        const auto &d = data();
        model = std::make_unique<QStandardItemModel>(kRows, int(d.columns.size()));
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < d.columns.size(); ++c) {
                auto *item = new QStandardItem;
                // The value stays a QVariant, so number columns are sorted as numbers, not as
                // text.
                item->setData(d.values[r][c], Qt::DisplayRole);
                // setItem passes ownership of the item to the model.
                model->setItem(r, c, item);
            }
        view = std::make_unique<QTableView>();
        view->resize(1280, 800);
        // The view gets the model only after the fill, so it does not react to two million item
        // changes.
        view->setModel(model.get());
        view->show();
        paintNow(view.get());
    }
};

void BM_ConfiguredGrid_AttachAndFirstPaint(benchmark::State &state)
{
    data();
    for (auto _ : state) {
        GridUnderTest g;
        g.attach();
        // The grid is destroyed while the clock is stopped; the destructor of g then finds nothing
        // left to do.
        state.PauseTiming();
        g.grid.reset();
        state.ResumeTiming();
    }
}

// Unlike the grid's attach, this includes creating two million items, since the standard model
// cannot read the shared table.
void BM_StandardModel_FillAttachAndFirstPaint(benchmark::State &state)
{
    data();
    for (auto _ : state) {
        StandardUnderTest s;
        s.attach();
        state.PauseTiming();
        // Does the destructor's work while the clock is stopped. The destructor runs later on two
        // empty pointers and does nothing.
        s.view.reset();
        (void)s.model.release();
        state.ResumeTiming();
    }
}

struct PlainViewUnderTest {
    std::unique_ptr<QTableView> view;
    std::unique_ptr<core::MemTableModel> model;
    void attach()
    {
        model = std::make_unique<core::MemTableModel>(&data().table);
        model->setEditable(false);
        view = std::make_unique<QTableView>();
        view->resize(1280, 800);
        view->setModel(model.get());
        view->show();
        paintNow(view.get());
    }
};

// Runs job once and returns its wall time in seconds. steady_clock does not jump when the system
// time is set.
template <typename Job> double secondsOf(Job &&job)
{
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reported time: the configured grid's attach; counters: the plain view's
// attach (the floor) and their ratio, summed over the same iterations, the two
// taking turns at going first.
void BM_ConfiguredGrid_AttachVsPlainView(benchmark::State &state)
{
    data();
    double grid = 0, plain = 0;
    bool gridFirst = true;
    for (auto _ : state) {
        // Both widgets live until the iteration ends, so whichever attaches second does so with
        // the other still shown. Taking turns evens that out, and their destruction falls outside
        // both measurements.
        GridUnderTest g;
        PlainViewUnderTest p;
        double gs = 0, ps = 0;
        if (gridFirst) {
            gs = secondsOf([&] { g.attach(); });
            ps = secondsOf([&] { p.attach(); });
        } else {
            ps = secondsOf([&] { p.attach(); });
            gs = secondsOf([&] { g.attach(); });
        }
        gridFirst = !gridFirst;
        // Only this time is reported, which needs UseManualTime at the registration.
        state.SetIterationTime(gs);
        grid += gs;
        plain += ps;
    }
    // Average per iteration: 0.5 s in total over 20 iterations gives 25 ms.
    state.counters["plain_view_ms"] = benchmark::Counter(plain * 1000 / double(state.iterations()));
    // A ratio of the two sums, not a mean of ratios, and 0 when no plain time was measured.
    state.counters["ratio_to_plain"] = benchmark::Counter(plain > 0 ? grid / plain : 0);
}

void BM_ConfiguredGrid_Sort(benchmark::State &state)
{
    GridUnderTest g;
    g.attach();
    const int column = int(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        // The direction flips each time, so no sort after the first finds the rows already in the
        // wanted order.
        g.grid->model()->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        paintNow(g.grid->view()->viewport());
        ascending = !ascending;
    }
    state.SetLabel(column < kTextColumns ? "text column" : "number column");
}

void BM_StandardModel_Sort(benchmark::State &state)
{
    StandardUnderTest s;
    s.attach();
    const int column = int(state.range(0));
    bool ascending = true;
    for (auto _ : state) {
        s.model->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        paintNow(s.view->viewport());
        ascending = !ascending;
    }
    state.SetLabel(column < kTextColumns ? "text column" : "number column");
}

void BM_ConfiguredGrid_ScrollToEnd(benchmark::State &state)
{
    GridUnderTest g;
    g.attach();
    for (auto _ : state) {
        g.grid->view()->scrollToBottom();
        paintNow(g.grid.get());
        // The way back to the top is not timed, but it is needed: from the bottom, the next
        // scrollToBottom would have nothing to do.
        state.PauseTiming();
        g.grid->view()->scrollToTop();
        paintNow(g.grid.get());
        state.ResumeTiming();
    }
}

void BM_StandardModel_ScrollToEnd(benchmark::State &state)
{
    StandardUnderTest s;
    s.attach();
    for (auto _ : state) {
        s.view->scrollToBottom();
        paintNow(s.view.get());
        state.PauseTiming();
        s.view->scrollToTop();
        paintNow(s.view.get());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ConfiguredGrid_AttachAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConfiguredGrid_AttachVsPlainView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StandardModel_FillAttachAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2);
// The argument is the column to sort: 0 is the first text column, kTextColumns the first number
// column. The even iteration count gives as many ascending as descending sorts.
BENCHMARK(BM_ConfiguredGrid_Sort)->Arg(0)->Arg(kTextColumns)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_StandardModel_Sort)->Arg(0)->Arg(kTextColumns)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConfiguredGrid_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StandardModel_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Table and widgets are created inside the benchmark functions, not during static
    // initialisation, so none of them exists before main starts.
    return benchsupport::RunQtBenchmarks(argc, argv);
}
