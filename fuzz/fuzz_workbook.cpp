// libFuzzer harness for the workbook reader: whatever the bytes, opening and
// reading every sheet ends in the sheets or in "文件错误" with a reason, never
// a crash, a hang or a sheet whose rows are wider than its headings.
//
// Input that starts as a zip or a compound file is read as the file it is
// (.xlsx or .xls). Any other input is taken as the XML parts of an .xlsx,
// split at NUL bytes: the sheet, then the shared strings, the styles, the
// workbook and its relationships, each of the last ones a plain part when
// not given; they are packed (stored) into an .xlsx first, so that the
// mutations reach the XML readers instead of the archive's checksums.
// The limits are small, so that a bomb ends at once.

#include "core/WorkbookReader.h"
#include "support/WorkbookParts.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kRels = testsupport::kOneSheetRels;
const QByteArray kWorkbook = testsupport::kOneSheetWorkbook;

const QByteArray kStrings = R"(<?xml version="1.0" encoding="UTF-8"?><sst><si><t>a</t></si></sst>)";
const QByteArray kStyles = R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet><cellXfs><xf numFmtId="14"/></cellXfs></styleSheet>)";

// The parts packed stored into an .xlsx at `path`.
bool PackParts(const QByteArray &input, const QString &path)
{
    QList<QByteArray> parts = input.split('\0');
    const QByteArray defaults[] = {QByteArray(), kStrings, kStyles, kWorkbook, kRels};
    const char *names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                           "xl/_rels/workbook.xml.rels"};
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    for (int i = 0; i < 5; ++i) {
        const QByteArray &text = i < parts.size() ? parts.at(i) : defaults[i];
        zip_source_t *source = zip_source_buffer(zip, text.constData(), zip_uint64_t(text.size()), 0);
        const zip_int64_t index = source ? zip_file_add(zip, names[i], source, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(zip) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_workbook_%1").arg(getpid()));
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.startsWith("PK") || input.startsWith("\xD0\xCF\x11\xE0")) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            return 0;
    } else if (!PackParts(input, path)) {
        return 0;
    }

    core::WorkbookLimits limits;
    limits.maxPartBytes = 64 << 20;
    limits.maxRatio = 100;
    limits.ratioFreeBytes = 1 << 20;
    limits.maxSharedStringBytes = 64 << 20;
    limits.maxCells = 4'000'000;
    QString error;
    const auto reader = core::WorkbookReader::open(path, &error, limits);
    if (!reader) {
        if (!error.startsWith(QStringLiteral("文件错误：")))
            std::abort();
        return 0;
    }
    const int sheets = int(reader->sheetNames().size());
    for (int i = 0; i <= sheets; ++i) {
        core::WorksheetData sheet;
        error.clear();
        if (!reader->readSheet(i, &sheet, &error)) {
            if (!error.startsWith(QStringLiteral("文件错误")) || (i < sheets && error.size() <= 5))
                std::abort(); // a sheet that fails says why
            continue;
        }
        if (i == sheets)
            std::abort(); // there is no such sheet
        for (qsizetype r = 0; r < sheet.rows.size(); ++r)
            if (sheet.rows.rowSize(r) > sheet.headings.size() || sheet.rows.at(r).size() != sheet.rows.rowSize(r))
                std::abort();
    }
    return 0;
}
