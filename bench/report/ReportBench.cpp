// One receipt of 20 lines and 100 merged receipts to PDF, next to the route a
// Qt programmer would take otherwise: an HTML table in a QTextDocument printed
// to a QPdfWriter; then the two side by side in CPU time, as a ratio.
#include "core/AmountRules.h"
#include "report/Report.h"
#include "report/ReportExport.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <ctime>
#include <span>
#include <vector>

namespace {

// One receipt as two tables: a single header row and its product lines. layOut hands the report
// pointers to both, so a bill must stay in place while it is laid out.
struct Bill {
    report::TableDataSet header;
    report::TableDataSet lines;
};

// The same arguments give the same bill, so both routes print equal content. Values are matched to
// fields by position, and billHtml reads them by column number, so a new field belongs after the
// ones it uses.
Bill makeBill(int id, int lineCount)
{
    Bill b;
    b.lines.setFields({"saleid", "序号", "商品编码", "商品名称", "规格型号", "单位", "数量", "单价", "金额", "备注"});
    double total = 0;
    for (int i = 0; i < lineCount; ++i) {
        // Quantity is 1, so price and amount are equal. With 20 lines the amounts run from 12.5 to
        // 250 and add up to 12.5 * 210 = 2625.
        const double amt = (i + 1) * 12.5;
        total += amt;
        b.lines.addRow({id, i + 1, QStringLiteral("SP%1").arg(i + 1), QStringLiteral("办公用品第%1号").arg(i + 1),
                        QStringLiteral("A%1").arg(i), QStringLiteral("件"), 1.0, amt, amt, QString()});
    }
    QStringList fields = {"saleid", "单据编号", "收款日期", "客户名称", "收款方式", "收款人", "制单人", "备注",
                          "收款事由", "金额合计"};
    QVariantList row = {id, QStringLiteral("SK%1").arg(id), QDate(2024, 5, 18), QStringLiteral("北京某某科技有限公司"),
                        QStringLiteral("现金"), QStringLiteral("张三"), QStringLiteral("管理员"), QString(),
                        QStringLiteral("货款"), total};
    // The 14 amount boxes follow the 10 fixed columns. Name and value are appended in the same
    // pass to keep the two lists equally long.
    for (int p = 0; p < 14; ++p) {
        fields << QString::fromLatin1(core::kAmountBoxColumns[size_t(p)]);
        row << core::AmountDigitWithSign(p, total, QStringLiteral("￥"));
    }
    b.header.setFields(fields);
    b.header.addRow(row);
    return b;
}

QString samplePath()
{
    // The macro must expand to a string literal, as it is joined to the path at compile time.
    return QStringLiteral(RECEIPT_SOURCE_DIR "/resources/app/Print_bak/Sample_Receipt_Y.fr3");
}

QString billHtml(const Bill &b)
{
    // Passing both texts to one arg call fills them in a single pass, so a % sequence in the
    // customer name is not taken for a marker.
    QString html = QStringLiteral("<h2 align=center>收款收据</h2><p>客户名称：%1　No.%2</p>"
                                  "<table border=1 cellspacing=0 cellpadding=2 width=100%>"
                                  "<tr><th>序号</th><th>商品名称</th><th>规格型号</th><th>单位</th><th>数量</th>"
                                  "<th>单价</th><th>金额</th></tr>")
                       .arg(b.header.value(0, 3).toString(), b.header.value(0, 1).toString());
    for (int r = 0; r < b.lines.rowCount(); ++r) {
        // Each arg call fills the lowest markers still open, so the calls must keep the column
        // order: row number, three texts, then quantity without decimals and two amounts with two.
        // The third line shows 3, 1, 37.50 and 37.50 as its figures.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td align=right>%5</td>"
                               "<td align=right>%6</td><td align=right>%7</td></tr>")
                    .arg(r + 1)
                    .arg(b.lines.value(r, 3).toString(), b.lines.value(r, 4).toString(), b.lines.value(r, 5).toString())
                    .arg(b.lines.value(r, 6).toDouble(), 0, 'f', 0)
                    .arg(b.lines.value(r, 7).toDouble(), 0, 'f', 2)
                    .arg(b.lines.value(r, 8).toDouble(), 0, 'f', 2);
    }
    const double total = b.header.value(0, 9).toDouble();
    html += QStringLiteral("</table><p>金额（大写）：%1　合计：%2</p>")
                .arg(core::AmountToCN(total))
                .arg(total, 0, 'f', 2);
    return html;
}

// The sample template laid out for each bill in turn, each after the last
// (merged, when there are more).
void layOut(report::Report &r, std::span<const Bill> bills)
{
    // Loaded once per call, so its cost is in every timed iteration but is shared by all the bills
    // of a merged report.
    r.loadFromFile(samplePath(), nullptr);
    for (size_t i = 0; i < bills.size(); ++i) {
        // Set 0 is the header and set 1 the lines. Both are switched to the next bill before
        // prepare, which starts a new report for the first bill and appends for the rest.
        r.setDataSet(0, &bills[i].header);
        r.setDataSet(1, &bills[i].lines);
        r.prepare(i > 0);
    }
}

void Engine_OneReceiptToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const Bill bill = makeBill(1, 20);
    // The bill is built before the loop, so the time covers template load, layout and PDF only.
    for (auto _ : state) {
        report::Report r;
        // A span over the one bill, without copying it.
        layOut(r, {&bill, 1});
        report::ExportPdf(r.prepared(), dir.filePath("one.pdf"), nullptr);
    }
}
BENCHMARK(Engine_OneReceiptToPdf)->Unit(benchmark::kMillisecond);

// The same layout without the PDF; the difference to Engine_OneReceiptToPdf is the cost of the
// export.
void Engine_OneReceiptPrepareOnly(benchmark::State &state)
{
    const Bill bill = makeBill(1, 20);
    for (auto _ : state) {
        report::Report r;
        layOut(r, {&bill, 1});
        benchmark::DoNotOptimize(r.prepared().pages.size());
    }
}
BENCHMARK(Engine_OneReceiptPrepareOnly)->Unit(benchmark::kMillisecond);

void Engine_HundredMergedToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    std::vector<Bill> bills;
    for (int i = 0; i < 100; ++i)
        bills.push_back(makeBill(i + 1, 20));
    for (auto _ : state) {
        report::Report r;
        layOut(r, bills);
        report::ExportPdf(r.prepared(), dir.filePath("merged.pdf"), nullptr);
        state.counters["pages"] = double(r.prepared().pages.size());
    }
}
BENCHMARK(Engine_HundredMergedToPdf)->Unit(benchmark::kMillisecond);

void QTextDocument_OneReceiptToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const Bill bill = makeBill(1, 20);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
        // The HTML is built inside the loop here, so its cost counts, unlike in the merged variant
        // below, which prepares its text beforehand.
        doc.setHtml(billHtml(bill));
        QPdfWriter writer(dir.filePath("one-html.pdf"));
        writer.setPageSize(QPageSize(QSizeF(210, 140), QPageSize::Millimeter));
        doc.print(&writer);
    }
}
BENCHMARK(QTextDocument_OneReceiptToPdf)->Unit(benchmark::kMillisecond);

void QTextDocument_HundredMergedToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    QString html;
    for (int i = 0; i < 100; ++i)
        html += billHtml(makeBill(i + 1, 20)) + QStringLiteral("<div style=\"page-break-after:always\"></div>");
    for (auto _ : state) {
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
        doc.setHtml(html);
        QPdfWriter writer(dir.filePath("merged-html.pdf"));
        writer.setPageSize(QPageSize(QSizeF(210, 140), QPageSize::Millimeter));
        doc.print(&writer);
    }
}
BENCHMARK(QTextDocument_HundredMergedToPdf)->Unit(benchmark::kMillisecond);

// Side by side in the same iterations, in CPU time of this thread (the
// layout and PDF writing run here): the engine's time is reported, the
// QTextDocument route's and the ratio as counters.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Both routes get the same bills, and the HTML is ready before the loop, so its building is in
// neither time.
void sideBySide(benchmark::State &state, int billCount)
{
    QTemporaryDir dir;
    std::vector<Bill> bills;
    QString html;
    for (int i = 0; i < billCount; ++i) {
        bills.push_back(makeBill(i + 1, 20));
        html += billHtml(bills.back());
        // Breaks go between bills only; a single receipt gets none.
        if (i + 1 < billCount)
            html += QStringLiteral("<div style=\"page-break-after:always\"></div>");
    }
    double engine = 0, document = 0;
    for (auto _ : state) {
        double start = threadCpuSeconds();
        {
            // The inner block destroys the report before the clock is read, so its clean-up
            // counts; the document route below is treated alike.
            report::Report r;
            layOut(r, bills);
            report::ExportPdf(r.prepared(), dir.filePath("engine.pdf"), nullptr);
        }
        const double e = threadCpuSeconds() - start;
        start = threadCpuSeconds();
        {
            QTextDocument doc;
            doc.setDefaultFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
            doc.setHtml(html);
            QPdfWriter writer(dir.filePath("document.pdf"));
            writer.setPageSize(QPageSize(QSizeF(210, 140), QPageSize::Millimeter));
            doc.print(&writer);
        }
        const double d = threadCpuSeconds() - start;
        // Only the engine's time is reported to the library, so a minimum time is counted in
        // engine seconds and the run lasts longer by the document route.
        state.SetIterationTime(e);
        engine += e;
        document += d;
    }
    // Mean per iteration: 0.6 s over 3 iterations gives 200 ms. The max keeps the divisor from
    // being zero.
    state.counters["qtextdocument_cpu_ms"] = document * 1000 / double(std::max<int64_t>(1, state.iterations()));
    // Both sums cover the same iterations, so no averaging is needed. 0.3 s against 0.6 s gives
    // 0.5; below 1 the engine used less CPU time.
    state.counters["ratio_to_qtextdocument"] = document > 0 ? engine / document : 0;
}

void SideBySide_OneReceiptCpu(benchmark::State &state)
{
    sideBySide(state, 1);
}
BENCHMARK(SideBySide_OneReceiptCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void SideBySide_HundredMergedCpu(benchmark::State &state)
{
    sideBySide(state, 100);
}
BENCHMARK(SideBySide_HundredMergedCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; with this
    // one no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, so the benchmark
    // library parses what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
