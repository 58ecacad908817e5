// Reading the largest sheet the format allows (1,048,576 rows) once, with its
// peak memory. Reading a 100,000-row x 20-column .xlsx with the workbook reader, beside
// Python's openpyxl in read-only mode reading the same file (Debian's
// python3-openpyxl under /usr/bin/python3, else a python3 on PATH that has
// it). Counters: openpyxl's seconds and peak memory for the same read, our
// speed-up over it, our peak memory against the size of the unpacked sheet
// XML, and the bytes the read took for each cell of the sheet. The memory is
// measured in a fresh process that does nothing but the read (this program
// started again with --read-once): in the benchmark's own process the heap
// the fixture freed would hide the read's growth.

#include "../support/ProcessMemory.h"
#include "core/WorkbookReader.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <cstdio>
#include <cstring>
#include <zip.h>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 20;

// The read in a process of its own: prints the rows read, the resident
// kilobytes before the read, the peak kilobytes after it and the cells read
// (the headings' among them).
int ReadOnce(const char *path)
{
    const qint64 before = benchsupport::StatusKb("VmRSS:");
    auto reader = core::WorkbookReader::open(QString::fromLocal8Bit(path));
    core::WorksheetData sheet;
    if (!reader || !reader->readSheet(0, &sheet))
        return 1;
    const qint64 peak = benchsupport::StatusKb("VmHWM:");
    qint64 cells = sheet.headings.size();
    for (qsizetype r = 0; r < sheet.rows.size(); ++r)
        cells += sheet.rows.rowSize(r);
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(sheet.rows.size()), static_cast<long long>(before),
                static_cast<long long>(peak), static_cast<long long>(cells));
    return 0;
}

struct ReadMemory
{
    qint64 baseKb = 0;
    qint64 peakKb = 0;
    qint64 cells = 0;

    // What the read took, whole, for each cell.
    double bytesPerCell() const { return cells > 0 ? double(peakKb - baseKb) * 1024 / double(cells) : 0; }
};

ReadMemory MeasureReadMemory(const QString &path, qint64 rows = kRows)
{
    QProcess self;
    self.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--read-once"), path});
    ReadMemory memory;
    if (!self.waitForFinished(600000) || self.exitCode() != 0)
        return memory;
    const QList<QByteArray> fields = self.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 4 && fields.at(0).toLongLong() == rows) {
        memory.baseKb = fields.at(1).toLongLong();
        memory.peakKb = fields.at(2).toLongLong();
        memory.cells = fields.at(3).toLongLong();
    }
    return memory;
}

// The python that has openpyxl: Debian's first.
QString PythonWithOpenpyxl()
{
    for (const QString &python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return {};
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    qint64 sheetXmlBytes = 0;
    double openpyxlSeconds = 0;
    double openpyxlPeakMb = 0;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("products.xlsx"));
        lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "产品");
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        for (int c = 0; c < kColumns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), ("列" + std::to_string(c)).c_str(), nullptr);
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                switch (c % 4) {
                case 0: worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), ("CP" + std::to_string(r * 7 + c)).c_str(), nullptr); break;
                case 1: worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), r * 1.25 + c, nullptr); break;
                case 2: worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), "产品名称", nullptr); break;
                default: worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), 45000 + r % 365, date); break;
                }
            }
        }
        workbook_close(book);
        int code = 0;
        if (zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code)) {
            zip_stat_t st;
            if (zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &st) == 0)
                sheetXmlBytes = qint64(st.size);
            zip_discard(zip);
        }
        const QString interpreter = PythonWithOpenpyxl();
        if (interpreter.isEmpty())
            return;
        QProcess python;
        python.start(interpreter,
                     {QStringLiteral("-c"),
                      QStringLiteral("import resource, sys, time\n"
                                     "import openpyxl\n"
                                     "t = time.perf_counter()\n"
                                     "wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)\n"
                                     "n = 0\n"
                                     "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
                                     "    n += len(row)\n"
                                     "print(time.perf_counter() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n"),
                      path});
        if (python.waitForFinished(600000) && python.exitCode() == 0) {
            const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
            openpyxlSeconds = fields.value(0).toDouble();
            openpyxlPeakMb = fields.value(1).toDouble() / 1024;
        }
    }
};

Fixture &Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_ReadXlsx100kRows(benchmark::State &state)
{
    Fixture &data = Data();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto reader = core::WorkbookReader::open(data.path);
        core::WorksheetData sheet;
        if (!reader || !reader->readSheet(0, &sheet) || sheet.rows.size() != kRows)
            state.SkipWithError("read failed");
        const double s = clock.nsecsElapsed() / 1e9;
        seconds = seconds > 0 ? std::min(seconds, s) : s;
        benchmark::DoNotOptimize(sheet.rows.size());
    }
    const ReadMemory memory = MeasureReadMemory(data.path);
    const double xml = double(data.sheetXmlBytes);
    state.counters["sheet_xml_MB"] = xml / (1 << 20);
    state.counters["peak_MB"] = double(memory.peakKb) / 1024;
    state.counters["read_MB"] = double(memory.peakKb - memory.baseKb) / 1024;
    state.counters["peak_x_xml"] = xml > 0 ? double(memory.peakKb) * 1024 / xml : 0;
    state.counters["read_x_xml"] = xml > 0 ? double(memory.peakKb - memory.baseKb) * 1024 / xml : 0;
    state.counters["read_B_per_cell"] = memory.bytesPerCell();
    state.counters["openpyxl_s"] = data.openpyxlSeconds;
    state.counters["openpyxl_peak_MB"] = data.openpyxlPeakMb;
    state.counters["speedup_x"] = data.openpyxlSeconds > 0 && seconds > 0 ? data.openpyxlSeconds / seconds : 0;
}

BENCHMARK(BM_ReadXlsx100kRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The largest sheet the format allows: 1,048,576 rows (the headings and
// 1,048,575 below them) of four columns, a text, a number, a shared text and
// a date. It stays readable within the reader's limits.
constexpr int kFullRows = 1048576;
constexpr int kFullColumns = 4;

struct FullSheet
{
    QTemporaryDir dir;
    QString path;

    FullSheet()
    {
        path = dir.filePath(QStringLiteral("full.xlsx"));
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "全表");
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        for (int c = 0; c < kFullColumns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), ("列" + std::to_string(c)).c_str(), nullptr);
        for (int r = 1; r < kFullRows; ++r) {
            worksheet_write_string(sheet, lxw_row_t(r), 0, ("CP" + std::to_string(r)).c_str(), nullptr);
            worksheet_write_number(sheet, lxw_row_t(r), 1, r * 1.25, nullptr);
            worksheet_write_string(sheet, lxw_row_t(r), 2, "产品名称", nullptr);
            worksheet_write_number(sheet, lxw_row_t(r), 3, 45000 + r % 365, date);
        }
        workbook_close(book);
    }
};

void BM_ReadXlsxFullSheet(benchmark::State &state)
{
    static FullSheet data;
    for (auto _ : state) {
        auto reader = core::WorkbookReader::open(data.path);
        core::WorksheetData sheet;
        if (!reader || !reader->readSheet(0, &sheet) || sheet.rows.size() != kFullRows - 1 ||
            sheet.headings.size() != kFullColumns || sheet.rows.rowSize(sheet.rows.size() - 1) != kFullColumns)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(sheet.rows.size());
    }
    const ReadMemory memory = MeasureReadMemory(data.path, kFullRows - 1);
    state.counters["peak_MB"] = double(memory.peakKb) / 1024;
    state.counters["read_MB"] = double(memory.peakKb - memory.baseKb) / 1024;
    state.counters["read_B_per_cell"] = memory.bytesPerCell();
}

BENCHMARK(BM_ReadXlsxFullSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0)
        return ReadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
