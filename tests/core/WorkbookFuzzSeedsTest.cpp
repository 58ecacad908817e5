// The seeds of the workbook fuzzer (fuzz/corpus/workbook) are small workbooks
// made here: a plain .xlsx with shared strings, styles and dates, an .xls of
// the project's writer, and the XML parts form the harness packs itself. Run
// with RECEIPT_WRITE_FUZZ_SEEDS=1 to write them anew; otherwise each seed in
// the tree must still read as the workbook made here does.

#include "core/WorkbookReader.h"
#include "core/XlsWriter.h"

#include "support/TempDir.h"
#include "support/WorkbookParts.h"
#include "support/XlsxParts.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace core {
namespace {

// The relationships and the workbook part are shared with other test support code; the strings,
// styles and sheet below are the seeds' own.
const QByteArray kRels = testsupport::kOneSheetRels;
const QByteArray kWorkbook = testsupport::kOneSheetWorkbook;

// The sheet refers to these by position: 0 is a plain string, 1 is rich text whose two runs join
// to 名称 while its phonetic run is dropped. Changing the order changes the seed's headings.
const QByteArray kSeedStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst><si><t>编号</t></si><si><r><t>名</t></r><r><t>称</t></r><rPh><t>メイ</t></rPh></si></sst>)";

// A cell's style number is a position in cellXfs, not a format id. Style 1 leads to the custom
// format 164, a date, so the value 45170.25 in C3 stands for 2023-09-01 06:00.
const QByteArray kSeedStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy/mm/dd"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

// Row 2 is left out to make a gap, and the last row and its cell carry no reference, so the reader
// has to place them itself.
const QByteArray kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>日期 &amp; 时间</t></is></c></row>
<row r="3"><c r="A3"><v>12.5</v></c><c r="B3" t="b"><v>1</v></c><c r="C3" s="1"><v>45170.25</v></c></row>
<row><c t="str"><v><![CDATA[<x>]]></v></c></row>
</sheetData></worksheet>)";

struct Seed
{
    QString name;
    QByteArray bytes;
};

// The .xlsx goes through a file in the directory and is read back as bytes; the .xls is built in
// memory.
QList<Seed> MakeSeeds(const testsupport::TempDir &dir)
{
    const QString xlsx = testsupport::WriteXlsx(dir, QStringLiteral("seed.xlsx"),
                                                {{QStringLiteral("xl/workbook.xml"), kWorkbook},
                                                 {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                                                 {QStringLiteral("xl/sharedStrings.xml"), kSeedStrings},
                                                 {QStringLiteral("xl/styles.xml"), kSeedStyles},
                                                 {QStringLiteral("xl/worksheets/sheet1.xml"), kSheet}});
    XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("产品"));
    writer.writeText(sheet, 0, 0, QStringLiteral("编号"));
    writer.writeText(sheet, 0, 1, QStringLiteral("名称"));
    writer.writeNumber(sheet, 1, 0, 7);
    writer.writeDateTime(sheet, 1, 1, QDateTime(QDate(2023, 9, 1), QTime(8, 30)), true);
    // Adding the char '\0' to a QByteArray appends one real NUL byte, which a string literal
    // holding it would not do.
    return {
        {QStringLiteral("plain.xlsx"), testsupport::TempDir::read(xlsx)},
        {QStringLiteral("plain.xls"), writer.toBytes()},
        // The parts form: sheet, shared strings, styles, each after a NUL.
        {QStringLiteral("parts.txt"), kSheet + '\0' + kSeedStrings + '\0' + kSeedStyles},
    };
}

// What reading a workbook file gives, as text.
QString ReadAll(const QString &path)
{
    QString error;
    // A workbook that does not open gives its error text alone, which is what the test looks for
    // at the start of the text.
    const auto reader = WorkbookReader::open(path, &error);
    if (!reader)
        return error;
    QString out = reader->sheetNames().join(u'|');
    for (int i = 0; i < reader->sheetNames().size(); ++i) {
        WorksheetData sheet;
        if (!reader->readSheet(i, &sheet, &error))
            return out + QLatin1Char('\n') + error;
        out += QLatin1Char('\n') + sheet.headings.join(u'|');
        for (const QStringList &row : sheet.rows)
            out += QLatin1Char('\n') + row.join(u'|');
    }
    return out;
}

TEST(WorkbookFuzzSeeds, AreTheWorkbooksMadeHere)
{
    testsupport::TempDir dir;
    const QDir seeds(QStringLiteral(RECEIPT_SOURCE_DIR "/fuzz/corpus/workbook"));
    const QList<Seed> made = MakeSeeds(dir);
    // A writing run goes on to the checks below, so the new files are verified as well. Each QFile
    // closes at the end of its turn, before anything is read back.
    if (qEnvironmentVariableIsSet("RECEIPT_WRITE_FUZZ_SEEDS")) {
        ASSERT_TRUE(seeds.mkpath(QStringLiteral(".")));
        for (const Seed &seed : made) {
            QFile file(seeds.filePath(seed.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(seed.bytes);
        }
    }
    for (const Seed &seed : made) {
        SCOPED_TRACE(seed.name.toStdString());
        const QByteArray committed = testsupport::TempDir::read(seeds.filePath(seed.name));
        ASSERT_FALSE(committed.isEmpty());
        // The parts form is compared byte for byte. The two workbooks are compared by their text,
        // so their container bytes may differ without failing.
        if (seed.name.endsWith(QLatin1String(".txt"))) {
            EXPECT_EQ(committed, seed.bytes);
            continue;
        }
        // The two copies get different names so that neither replaces the other in the directory.
        const QString madeText = ReadAll(dir.write(QStringLiteral("made-") + seed.name, seed.bytes));
        EXPECT_FALSE(madeText.startsWith(QLatin1String("文件错误"))) << madeText.toStdString();
        EXPECT_EQ(ReadAll(dir.write(QStringLiteral("committed-") + seed.name, committed)).toStdString(),
                  madeText.toStdString());
    }
}

} // namespace
} // namespace core
