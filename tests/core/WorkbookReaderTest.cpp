// The workbook reader over workbooks made here: an .xlsx assembled part by
// part, an .xls written by the project's own writer.

#include "core/WorkbookReader.h"
#include "core/XlsWriter.h"

#include "support/TempDir.h"

#include <QFile>

#include <zip.h>

#include <gtest/gtest.h>

namespace core {
namespace {

// An .xlsx from its parts (name -> XML text).
QString WriteXlsx(const testsupport::TempDir &dir, const QString &name, const QList<std::pair<QString, QByteArray>> &parts)
{
    const QString path = dir.filePath(name);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(zip, nullptr);
    for (const auto &[part, xml] : parts) {
        // libzip keeps the buffer until the archive is written: one copy each.
        auto *copy = static_cast<char *>(malloc(size_t(xml.size())));
        memcpy(copy, xml.constData(), size_t(xml.size()));
        zip_source_t *source = zip_source_buffer(zip, copy, zip_uint64_t(xml.size()), 1);
        zip_file_add(zip, part.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    }
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

const QByteArray kRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

const QByteArray kWorkbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr/>
<sheets>
<sheet name="产品 'A' &quot;表&quot;" sheetId="1" r:id="rId1"/>
<sheet name="隐藏" sheetId="2" state="hidden" r:id="rId2"/>
<sheet name="图表" sheetId="3" r:id="rId3"/>
</sheets>
<definedNames><definedName name="区域">Sheet1!$A$1:$B$2</definedName></definedNames>
</workbook>)";

const QByteArray kStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">
<si><t>产品编号</t></si>
<si><t>产品名称</t></si>
<si><r><t>富</t></r><r><rPr><b/></rPr><t>文本</t></r><rPh sb="0" eb="1"><t>フ</t></rPh></si>
<si><t xml:space="preserve"> 空格 </t></si>
</sst>)";

// Style 1: built-in date 14; 2: a custom date-time code; 3: a custom number
// code with a quoted "d" that is no date.
const QByteArray kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy/mm/dd\ hh:mm"/><numFmt numFmtId="165" formatCode="0.00&quot;d&quot;"/></numFmts>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>
</styleSheet>)";

// A gap row (4), an empty heading (C1), a duplicate heading (D1), a 13-digit
// code, a formula's cached value, booleans, errors, inline strings.
const QByteArray kSheet1 = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="2"><c r="B2" t="s"><v>0</v></c><c r="C2" t="s"><v>1</v></c><c r="E2" t="s"><v>1</v></c><c r="F2" t="inlineStr"><is><t>日期</t></is></c><c r="G2" t="inlineStr"><is><t>数量</t></is></c></row>
<row r="3"><c r="B3"><v>6901234567890</v></c><c r="C3" t="s"><v>2</v></c><c r="D3" t="b"><v>1</v></c><c r="E3" t="s"><v>3</v></c><c r="F3" s="1"><v>45170</v></c><c r="G3"><f>1/3</f><v>0.33333333333333331</v></c></row>
<row r="5"><c r="B5"><v>12.5</v></c><c r="C5" t="str"><f>"x"&amp;"y"</f><v>xy</v></c><c r="D5" t="e"><v>#DIV/0!</v></c><c r="F5" s="2"><v>45170.5</v></c><c r="G5" s="3"><v>3</v></c></row>
<row r="6"><c r="B6"><v>1E+20</v></c><c r="F6" t="d"><v>2023-09-01T00:00:00</v></c><c r="G6"><v>100.0</v></c></row>
</sheetData></worksheet>)";

const QByteArray kSheet2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>隐藏列</t></is></c></row>
<row r="2"><c r="A2"><v>-0.1</v></c></row>
</sheetData></worksheet>)";

TEST(WorkbookReader, ReadsAnXlsxByTheTextRules)
{
    testsupport::TempDir dir;
    const QString path = WriteXlsx(dir, QStringLiteral("book.xlsx"),
                                   {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                    {QStringLiteral("xl/workbook.xml"), kWorkbook},
                                    {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                                    {QStringLiteral("xl/sharedStrings.xml"), kStrings},
                                    {QStringLiteral("xl/styles.xml"), kStyles},
                                    {QStringLiteral("xl/worksheets/sheet1.xml"), kSheet1},
                                    {QStringLiteral("xl/worksheets/sheet2.xml"), kSheet2}});
    QString error;
    const auto reader = WorkbookReader::open(path, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    EXPECT_EQ(reader->sheetNames(), (QStringList{QStringLiteral("产品 'A' \"表\""), QStringLiteral("隐藏")}));
    WorksheetData sheet;
    ASSERT_TRUE(reader->readSheet(QStringLiteral("产品 'A' \"表\""), &sheet, &error));
    EXPECT_EQ(sheet.headings, (QStringList{QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("F3"),
                                           QStringLiteral("产品名称1"), QStringLiteral("日期"), QStringLiteral("数量")}));
    const QList<QStringList> rows = {
        {QStringLiteral("6901234567890"), QStringLiteral("富文本"), QStringLiteral("True"), QStringLiteral(" 空格 "),
         QStringLiteral("2023-09-01"), QStringLiteral("0.333333333333333")},
        {QString(), QString(), QString(), QString(), QString(), QString()},
        {QStringLiteral("12.5"), QStringLiteral("xy"), QString(), QString(), QStringLiteral("2023-09-01 12:00:00"),
         QStringLiteral("3")},
        {QStringLiteral("1E+20"), QString(), QString(), QString(), QStringLiteral("2023-09-01"), QStringLiteral("100")},
    };
    ASSERT_EQ(sheet.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(sheet.rows.at(i), rows.at(i)) << i;
    ASSERT_TRUE(reader->readSheet(1, &sheet, &error));
    EXPECT_EQ(sheet.headings, QStringList{QStringLiteral("隐藏列")});
    EXPECT_EQ(sheet.rows, QList<QStringList>{QStringList{QStringLiteral("-0.1")}});
    EXPECT_FALSE(reader->readSheet(2, &sheet, &error));
}

TEST(WorkbookReader, ReadsAnXlsWithDatesAndRefusesAProtectedOne)
{
    testsupport::TempDir dir;
    XlsWriter writer;
    const int s = writer.addSheet(QStringLiteral("Sheet 1"));
    writer.addSheet(QStringLiteral("第二页"));
    writer.writeText(s, 0, 0, QStringLiteral("产品编号"));
    writer.writeText(s, 0, 2, QStringLiteral("产品编号"));
    writer.writeText(s, 0, 3, QStringLiteral("开单日期"));
    writer.writeNumber(s, 1, 0, 6901234567890.0);
    writer.writeNumber(s, 1, 1, 0.1 + 0.2);
    writer.writeDateTime(s, 1, 3, QDateTime(QDate(2023, 9, 1), QTime(0, 0)), false);
    writer.writeText(s, 3, 0, QStringLiteral("末行"));
    writer.writeDateTime(s, 3, 3, QDateTime(QDate(2023, 9, 1), QTime(8, 30, 5)), true);
    const QByteArray bytes = writer.toBytes();
    const QString path = dir.write(QStringLiteral("book.xls"), bytes);
    QString error;
    const auto reader = WorkbookReader::open(path, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    EXPECT_EQ(reader->sheetNames(), (QStringList{QStringLiteral("Sheet 1"), QStringLiteral("第二页")}));
    WorksheetData sheet;
    ASSERT_TRUE(reader->readSheet(0, &sheet, &error));
    EXPECT_EQ(sheet.headings, (QStringList{QStringLiteral("产品编号"), QStringLiteral("F2"), QStringLiteral("产品编号1"),
                                           QStringLiteral("开单日期")}));
    ASSERT_EQ(sheet.rows.size(), 3);
    EXPECT_EQ(sheet.rows.at(0), (QStringList{QStringLiteral("6901234567890"), QStringLiteral("0.3"), QString(),
                                             QStringLiteral("2023-09-01")}));
    EXPECT_EQ(sheet.rows.at(1), (QStringList{QString(), QString(), QString(), QString()}));
    EXPECT_EQ(sheet.rows.at(2), (QStringList{QStringLiteral("末行"), QString(), QString(),
                                             QStringLiteral("2023-09-01 08:30:05")}));

    // The same workbook marked as protected (its code-page record turned into
    // a password record of the same length).
    QByteArray locked = bytes;
    const QByteArray codePage = QByteArray::fromHex("42000200B004");
    const qsizetype at = locked.indexOf(codePage);
    ASSERT_GE(at, 0);
    locked.replace(at, codePage.size(), QByteArray::fromHex("2F0002000000"));
    error.clear();
    EXPECT_FALSE(WorkbookReader::open(dir.write(QStringLiteral("locked.xls"), locked), &error));
    EXPECT_EQ(error, QStringLiteral("文件错误"));
    EXPECT_FALSE(WorkbookReader::open(dir.write(QStringLiteral("text.xls"), "not a workbook"), &error));
    EXPECT_EQ(error, QStringLiteral("文件错误"));
}

TEST(WorkbookReader, NumberDateAndFormatRules)
{
    struct N { double v; const char *text; };
    for (const N &n : {N{0, "0"}, N{-0.0, "0"}, N{1, "1"}, N{100, "100"}, N{0.1 + 0.2, "0.3"}, N{1.0 / 3, "0.333333333333333"},
                       N{6901234567890, "6901234567890"}, N{123456789012345, "123456789012345"},
                       N{999999999999999.9, "1000000000000000"}, N{1e15, "1E+15"}, N{-12.50, "-12.5"}, N{1e-7, "0.0000001"}})
        EXPECT_EQ(WorkbookNumberText(n.v), QString::fromLatin1(n.text)) << n.v;
    struct D { double serial; bool d1904; const char *text; };
    for (const D &d : {D{45170, false, "2023-09-01"}, D{45170.75, false, "2023-09-01 18:00:00"}, D{1, false, "1900-01-01"},
                       D{59, false, "1900-02-28"}, D{61, false, "1900-03-01"}, D{0, true, "1904-01-01"},
                       D{45170.99999999, false, "2023-09-02"}})
        EXPECT_EQ(WorkbookDateText(d.serial, d.d1904), QString::fromLatin1(d.text)) << d.serial;
    struct F { const char *code; bool date; };
    for (const F &f : {F{"yyyy-mm-dd", true}, F{"h:mm AM/PM", true}, F{"0.00", false}, F{"0.00\"d\"", false},
                       F{"[Red]0.0", false}, F{"[$-804]yyyy\"年\"m\"月\"", true}, F{"#,##0\\d", false}})
        EXPECT_EQ(IsDateFormatCode(QString::fromUtf8(f.code)), f.date) << f.code;
}

} // namespace
} // namespace core
