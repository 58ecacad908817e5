// Grouping a statistics-like list of 100,000 receipt lines in the configured
// grid: by customer (500 values), by customer and product (500 x 2,000), and by
// a column of nearly unique texts (the worst case, a group per row); with the
// group totals of quantity and amount, up to the first paint. Then expanding
// and collapsing every group, and a sort while grouped.
#include "core/MemTable.h"
#include "coreui/ConfiguredGrid.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace
{

// Times the grouping features of a ConfiguredGrid on one shared table of receipt lines. Lines
// fills the table and describes its columns, and shownGrid returns a grid over them that is
// already painted ungrouped. Each benchmark starts from such a grid and times setting groups,
// collapsing and expanding them, or sorting within them, repaint included. Columns are addressed
// by position throughout, so the field order in Lines, the captions, groupsOf and the sort column
// must agree.
constexpr int kLines = 100000;

struct Lines {
    core::MemTable table;
    QList<coreui::GridColumn> columns;

    Lines()
    {
        auto field = [](const QString &name, core::FieldKind kind) {
            core::FieldDef f;
            f.name = name;
            f.kind = kind;
            f.size = 50;
            f.attributes = core::FieldAttr::AllowNull;
            return f;
        };
        // Positions matter: 0 to 2 are the columns to group by, 3 and 4 the numbers to total.
        table.create({field("billcode", core::FieldKind::WideText),
                      field("by_companyname", core::FieldKind::WideText),
                      field("tablecode", core::FieldKind::WideText), field("qty", core::FieldKind::Double),
                      field("amt", core::FieldKind::Double)});
        std::mt19937 rng(7);
        for (int r = 0; r < kLines; ++r) {
            table.append();
            // Unique in each row, as in SK00000042 for row 42, which gives the case of one group
            // per row.
            table.setValue(0, QStringLiteral("SK%1").arg(r, 8, 10, QLatin1Char('0')));
            // 500 customers over 100,000 lines make about 200 lines per group.
            table.setValue(1, QStringLiteral("客户%1有限公司").arg(rng() % 500));
            table.setValue(2, QStringLiteral("CP%1").arg(rng() % 2000, 5, 10, QLatin1Char('0')));
            table.setValue(3, double(rng() % 1000) / 10.0);
            table.setValue(4, double(rng() % 10000000) / 100.0);
            table.post();
        }
        table.acceptChanges();
        table.squeeze();
        const char *captions[] = {"单据编号", "客户名称", "产品编号", "数量", "金额"};
        // captions is indexed by field position, so a new field needs a caption at the same place.
        for (int c = 0; c < table.fieldCount(); ++c) {
            coreui::GridColumn col;
            col.field = table.field(c).name;
            col.caption = QString::fromUtf8(captions[c]);
            // Quantity and amount ask for a sum both in the grid's footer and in each group's.
            if (c >= 3) {
                col.kind = int(coreui::EditorKind::Currency);
                col.displayFormat = QStringLiteral("#,##0.00");
                col.footer = true;
                col.footerKind = coreui::SummaryKind::Sum;
                col.groupFooter = true;
                col.groupFooterKind = coreui::SummaryKind::Sum;
            }
            columns.append(col);
        }
        // The first column carries no sum, so its footer cells are free for the labels of the
        // total and subtotal rows.
        columns[0].footerText = QStringLiteral("合计");
        columns[0].groupFooterText = QStringLiteral("小计");
    }
};

Lines &lines()
{
    static Lines l;
    return l;
}

// The first paint happens here, before the caller's loop, so it does not count as grouping time.
// The caller owns the grid, and the static table outlives it.
std::unique_ptr<coreui::ConfiguredGrid> shownGrid()
{
    auto grid = std::make_unique<coreui::ConfiguredGrid>();
    grid->resize(1280, 800);
    grid->setTable(&lines().table);
    grid->setColumns(lines().columns);
    grid->show();
    grid->repaint();
    QCoreApplication::processEvents();
    return grid;
}

// Returns the columns to group by, outermost first. Variant 1 allows 500 x 2,000 = 1,000,000 pairs
// for 100,000 lines, so most second-level groups hold a single line.
QList<int> groupsOf(int variant)
{
    switch (variant) {
    case 0:
        return {1};
    case 1:
        return {1, 2};
    default:
        return {0};
    }
}

// Must follow groupsOf case by case, or a result is reported under the wrong name.
const char *labelOf(int variant)
{
    switch (variant) {
    case 0:
        return "by customer (500 groups)";
    case 1:
        return "by customer and product (two levels)";
    default:
        return "by bill code (a group per row)";
    }
}

void BM_GroupedGrid_GroupAndPaint(benchmark::State &state)
{
    auto grid = shownGrid();
    const QList<int> groups = groupsOf(int(state.range(0)));
    for (auto _ : state) {
        grid->setGroupColumns(groups);
        grid->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        // Ungroups off the clock, so the next iteration again starts from a flat list.
        grid->setGroupColumns({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(labelOf(int(state.range(0))));
}

void BM_GroupedGrid_CollapseAndExpandAll(benchmark::State &state)
{
    auto grid = shownGrid();
    grid->setGroupColumns(groupsOf(1));
    for (auto _ : state) {
        // One iteration covers both directions, each with its own paint, so the reported time is
        // for the pair.
        grid->collapseAllGroups();
        grid->repaint();
        grid->expandAllGroups();
        grid->repaint();
        QCoreApplication::processEvents();
    }
}

void BM_GroupedGrid_SortWhileGrouped(benchmark::State &state)
{
    auto grid = shownGrid();
    grid->setGroupColumns(groupsOf(0));
    bool ascending = true;
    for (auto _ : state) {
        // Sorts by amount, which is not the grouping column, and flips the direction so that each
        // sort changes the order.
        grid->model()->sort(4, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        grid->repaint();
        QCoreApplication::processEvents();
        ascending = !ascending;
    }
}

} // namespace

// The arguments are the variants of groupsOf and labelOf.
BENCHMARK(BM_GroupedGrid_GroupAndPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GroupedGrid_CollapseAndExpandAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GroupedGrid_SortWhileGrouped)->Unit(benchmark::kMillisecond)->Iterations(5);
