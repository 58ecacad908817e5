// Reading a 100,000-row x 20-column .xlsx with the workbook reader, beside
// Python's openpyxl in read-only mode reading the same file (when python3
// and openpyxl are installed). Counters: openpyxl's seconds for the same
// read, our speed-up over it, and our peak memory against the size of the
// unpacked sheet XML.

#include "core/WorkbookReader.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 20;

qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    qint64 sheetXmlBytes = 0;
    double openpyxlSeconds = 0;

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
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, time\n"
                                     "import openpyxl\n"
                                     "t = time.perf_counter()\n"
                                     "wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)\n"
                                     "n = 0\n"
                                     "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
                                     "    n += len(row)\n"
                                     "print(time.perf_counter() - t)\n"),
                      path});
        if (python.waitForFinished(600000) && python.exitCode() == 0)
            openpyxlSeconds = python.readAllStandardOutput().trimmed().toDouble();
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
    qint64 peakKb = 0;
    double seconds = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusKb("VmHWM:");
        QElapsedTimer clock;
        clock.start();
        auto reader = core::WorkbookReader::open(data.path);
        core::WorksheetData sheet;
        if (!reader || !reader->readSheet(0, &sheet) || sheet.rows.size() != kRows)
            state.SkipWithError("read failed");
        seconds = clock.nsecsElapsed() / 1e9;
        peakKb = std::max(peakKb, statusKb("VmHWM:") - before);
        benchmark::DoNotOptimize(sheet.rows.data());
    }
    state.counters["sheet_xml_MB"] = double(data.sheetXmlBytes) / (1 << 20);
    state.counters["peak_MB"] = double(peakKb) / 1024;
    state.counters["peak_x_xml"] = data.sheetXmlBytes ? double(peakKb) * 1024 / double(data.sheetXmlBytes) : 0;
    state.counters["openpyxl_s"] = data.openpyxlSeconds;
    state.counters["speedup_x"] = data.openpyxlSeconds > 0 && seconds > 0 ? data.openpyxlSeconds / seconds : 0;
}

BENCHMARK(BM_ReadXlsx100kRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
