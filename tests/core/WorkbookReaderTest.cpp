// The workbook reader over workbooks made here: an .xlsx assembled part by
// part, an .xls written by the project's own writer.

#include "core/WorkbookReader.h"
#include "core/XlsWriter.h"

#include "support/TempDir.h"
#include "support/XlsxParts.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <random>

#include <gtest/gtest.h>

namespace core {
namespace {

using testsupport::WriteXlsx;

// The ids here are what the sheets of kSheetsWorkbook point to. The first sheet's target is
// relative to the workbook part and the second's starts at the package root, so both ways of
// naming a part are resolved. The third is a chart sheet, which holds no cells.
const QByteArray kSheetsAndPartsRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

// The first name carries apostrophes and escaped quotes, so it must be unescaped before a lookup
// by name can match. The hidden sheet is still listed by the reader, the chart sheet is not.
const QByteArray kSheetsWorkbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr/>
<sheets>
<sheet name="产品 'A' &quot;表&quot;" sheetId="1" r:id="rId1"/>
<sheet name="隐藏" sheetId="2" state="hidden" r:id="rId2"/>
<sheet name="图表" sheetId="3" r:id="rId3"/>
</sheets>
<definedNames><definedName name="区域">Sheet1!$A$1:$B$2</definedName></definedNames>
</workbook>)";

// Cells refer to these by position, 0 to 3. String 2 is rich text that reads as 富文本 without its
// phonetic run, and string 3 keeps the spaces at both ends.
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

// The data of the hidden sheet, reached through the target that starts with a slash.
const QByteArray kSheet2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>隐藏列</t></is></c></row>
<row r="2"><c r="A2"><v>-0.1</v></c></row>
</sheetData></worksheet>)";

// Reads the first sheet of a workbook whose first sheet is `sheet` (and
// whose second is kSheet2).
bool ReadFirstSheet(const testsupport::TempDir &dir, const QByteArray &sheet, WorksheetData *data, QString *error)
{
    // The relationships name shared strings and styles, but neither part is packed. A sheet given
    // here must therefore carry its texts inline and not depend on a date style.
    const QString path = WriteXlsx(dir, QStringLiteral("first.xlsx"),
                                   {{QStringLiteral("xl/workbook.xml"), kSheetsWorkbook},
                                    {QStringLiteral("xl/_rels/workbook.xml.rels"), kSheetsAndPartsRels},
                                    {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                                    {QStringLiteral("xl/worksheets/sheet2.xml"), kSheet2}});
    const auto reader = WorkbookReader::open(path, error);
    // A failed open leaves its reason in the error and the sheet is not read. The data outlives
    // the reader, which is gone when this returns.
    return reader && reader->readSheet(0, data, error);
}

TEST(WorkbookReader, ReadsAnXlsxByTheTextRules)
{
    testsupport::TempDir dir;
    const QString path = WriteXlsx(dir, QStringLiteral("book.xlsx"),
                                   {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                    {QStringLiteral("xl/workbook.xml"), kSheetsWorkbook},
                                    {QStringLiteral("xl/_rels/workbook.xml.rels"), kSheetsAndPartsRels},
                                    {QStringLiteral("xl/sharedStrings.xml"), kStrings},
                                    {QStringLiteral("xl/styles.xml"), kStyles},
                                    {QStringLiteral("xl/worksheets/sheet1.xml"), kSheet1},
                                    {QStringLiteral("xl/worksheets/sheet2.xml"), kSheet2}});
    QString error;
    const auto reader = WorkbookReader::open(path, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    // Three sheets are declared and two are listed, as the chart sheet is left out. Indexes given
    // to readSheet count in this list.
    EXPECT_EQ(reader->sheetNames(), (QStringList{QStringLiteral("产品 'A' \"表\""), QStringLiteral("隐藏")}));
    WorksheetData sheet;
    ASSERT_TRUE(reader->readSheet(QStringLiteral("产品 'A' \"表\""), &sheet, &error));
    // The first row in use, row 2, gives the headings, and columns count from the first one in
    // use, B. So the empty D2 is the third column and becomes F3, and the second 产品名称 in E2 gets a
    // 1 to stay distinct.
    EXPECT_EQ(sheet.headings, (QStringList{QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("F3"),
                                           QStringLiteral("产品名称1"), QStringLiteral("日期"), QStringLiteral("数量")}));
    // Sheet rows 3 to 6. A true boolean reads as True, an error cell as empty, and a formula as
    // its cached value, cut to 15 digits. A date at midnight shows no time, so 45170 gives the day
    // alone and 45170.5 adds 12:00:00. G5 stays 3 because the d in its format is quoted.
    const QList<QStringList> rows = {
        {QStringLiteral("6901234567890"), QStringLiteral("富文本"), QStringLiteral("True"), QStringLiteral(" 空格 "),
         QStringLiteral("2023-09-01"), QStringLiteral("0.333333333333333")},
        {}, // an empty row holds no cells
        {QStringLiteral("12.5"), QStringLiteral("xy"), QString(), QString(), QStringLiteral("2023-09-01 12:00:00"),
         QStringLiteral("3")},
        {QStringLiteral("1E+20"), QString(), QString(), QString(), QStringLiteral("2023-09-01"), QStringLiteral("100")},
    };
    // The count is asserted first, since the loop below indexes both lists.
    ASSERT_EQ(sheet.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(sheet.rows.at(i), rows.at(i)) << i;
    // The same WorksheetData is used again, so a read must replace the earlier headings and rows,
    // not add to them.
    ASSERT_TRUE(reader->readSheet(1, &sheet, &error));
    EXPECT_EQ(sheet.headings, QStringList{QStringLiteral("隐藏列")});
    EXPECT_EQ(sheet.rows.toList(), QList<QStringList>{QStringList{QStringLiteral("-0.1")}});
    // Index 2 would be the chart sheet in the workbook's own order, but it lies past the two
    // listed names and is refused.
    EXPECT_FALSE(reader->readSheet(2, &sheet, &error));
}

TEST(WorkbookReader, ReadsAnXlsWithDatesAndRefusesAProtectedOne)
{
    testsupport::TempDir dir;
    XlsWriter writer;
    // Rows and columns count from 0 in the writer. Column 1 gets no heading but has a number below
    // it, and row 2 is left empty, to see that both gaps survive the reading.
    const int s = writer.addSheet(QStringLiteral("Sheet 1"));
    writer.addSheet(QStringLiteral("第二页"));
    writer.writeText(s, 0, 0, QStringLiteral("产品编号"));
    writer.writeText(s, 0, 2, QStringLiteral("产品编号"));
    writer.writeText(s, 0, 3, QStringLiteral("开单日期"));
    writer.writeNumber(s, 1, 0, 6901234567890.0);
    // In binary the sum is 0.30000000000000004; the 15-digit rule must show 0.3.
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
    // The empty heading becomes F2 by its position, and the repeated 产品编号 in the third column
    // takes the suffix 1.
    EXPECT_EQ(sheet.headings, (QStringList{QStringLiteral("产品编号"), QStringLiteral("F2"), QStringLiteral("产品编号1"),
                                           QStringLiteral("开单日期")}));
    // Sheet rows 1 to 3 make three data rows, the empty row between them counted.
    ASSERT_EQ(sheet.rows.size(), 3);
    EXPECT_EQ(sheet.rows.at(0), (QStringList{QStringLiteral("6901234567890"), QStringLiteral("0.3"), QString(),
                                             QStringLiteral("2023-09-01")}));
    EXPECT_EQ(sheet.rows.at(1), QStringList());
    EXPECT_EQ(sheet.rows.at(2), (QStringList{QStringLiteral("末行"), QString(), QString(),
                                             QStringLiteral("2023-09-01 08:30:05")}));

    // The same workbook marked as protected (its code-page record turned into
    // a password record of the same length).
    QByteArray locked = bytes;
    // Each of the two records is six bytes long, so the swap moves nothing after it and the
    // offsets held in the file still fit.
    const QByteArray codePage = QByteArray::fromHex("42000200B004");
    const qsizetype at = locked.indexOf(codePage);
    // Without this check a writer that no longer put out these bytes would leave nothing to
    // replace, and the failure would show up far from its cause.
    ASSERT_GE(at, 0);
    locked.replace(at, codePage.size(), QByteArray::fromHex("2F0002000000"));
    // Cleared so that the message compared below can only come from this open.
    error.clear();
    EXPECT_FALSE(WorkbookReader::open(dir.write(QStringLiteral("locked.xls"), locked), &error));
    EXPECT_EQ(error, QStringLiteral("文件错误：工作簿：受密码保护"));
    // The .xls ending does not help: the content decides, and the message differs from the one for
    // a protected workbook.
    EXPECT_FALSE(WorkbookReader::open(dir.write(QStringLiteral("text.xls"), "not a workbook"), &error));
    EXPECT_EQ(error, QStringLiteral("文件错误：工作簿：不是 Excel 工作簿"));
}

// Cells of one row apart, rows met again, a cell given twice: each lands
// where its reference puts it, the later value kept. Dates are kept as their
// day and second and shown by the date rule, at its edges too.
TEST(WorkbookReader, CellsOutOfOrderAndDatesByTheRule)
{
    testsupport::TempDir dir;
    // The edges of the date rule. 45170.99999999 is 86399.999 seconds into its day and rounds to
    // the next midnight, while 45170.000001 is under a tenth of a second and rounds back. 59.25
    // and 61 lie on either side of serial 60, the 29 February 1900 that never was. 2958466 is the
    // day after 9999-12-31, and -1 lies before the first day.
    const double serials[] = {45170.99999999, 45170.000001, 0.5, 59.25, 61, 2958466, 2958465.999999999, 2958466.2, -1};
    QByteArray dates;
    // The nine serials fill A4 to I4, each in the date style. Seventeen digits bring a double back
    // exactly, so the cell holds the same value that is later given to the date rule.
    for (size_t i = 0; i < std::size(serials); ++i)
        dates += "<c r=\"" + QByteArray(1, char('A' + i)) + "4\" s=\"1\"><v>" + QByteArray::number(serials[i], 'g', 17) +
                 "</v></c>";
    // Row 3 comes before row 2, both are met twice, and B2 stands before A2. C3 is first 33 and
    // then 丙, so the later value has to win. E2 arrives last of all yet still belongs to the
    // heading row.
    const QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="3"><c r="C3"><v>33</v></c></row>
<row r="2"><c r="B2" t="inlineStr"><is><t>乙</t></is></c><c r="A2" t="s"><v>0</v></c></row>
<row r="3"><c r="A3"><v>31</v></c><c r="C3" t="inlineStr"><is><t>丙</t></is></c><c r="B3" t="e"><v>#N/A</v></c></row>
<row r="4">)" + dates + R"(</row>
<row r="2"><c r="E2" t="inlineStr"><is><t>乙</t></is></c></row>
</sheetData></worksheet>)";
    const QString path = WriteXlsx(dir, QStringLiteral("order.xlsx"),
                                   {{QStringLiteral("xl/workbook.xml"), kSheetsWorkbook},
                                    {QStringLiteral("xl/_rels/workbook.xml.rels"), kSheetsAndPartsRels},
                                    {QStringLiteral("xl/sharedStrings.xml"), kStrings},
                                    {QStringLiteral("xl/styles.xml"), kStyles},
                                    {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                                    {QStringLiteral("xl/worksheets/sheet2.xml"), kSheet2}});
    QString error;
    const auto reader = WorkbookReader::open(path, &error);
    ASSERT_TRUE(reader) << error.toStdString();
    WorksheetData data;
    ASSERT_TRUE(reader->readSheet(0, &data, &error)) << error.toStdString();
    // Row 2 ends at E, but the dates in row 4 reach I, so the headings are filled up with F6 to
    // F9. The second 乙 becomes 乙1.
    EXPECT_EQ(data.headings, (QStringList{QStringLiteral("产品编号"), QStringLiteral("乙"), QStringLiteral("F3"),
                                          QStringLiteral("F4"), QStringLiteral("乙1"), QStringLiteral("F6"),
                                          QStringLiteral("F7"), QStringLiteral("F8"), QStringLiteral("F9")}));
    ASSERT_EQ(data.rows.size(), 2);
    // The row ends at its last cell, C3, and is not padded to nine columns. The error in B3 reads
    // as an empty text.
    EXPECT_EQ(data.rows.at(0), (QStringList{QStringLiteral("31"), QString(), QStringLiteral("丙")}));
    QStringList dateTexts;
    // The expected texts come from the date rule itself, which shows that the reader keeps day and
    // second without loss. The fixed texts below tie the rule to known results.
    for (const double serial : serials)
        dateTexts << WorkbookDateText(serial, false);
    EXPECT_EQ(data.rows.at(1), dateTexts);
    EXPECT_EQ(dateTexts.at(0), QStringLiteral("2023-09-02"));
    // Past the last day a serial is no date any more and is shown as a plain number.
    EXPECT_EQ(dateTexts.at(7), QStringLiteral("2958466.2"));
    EXPECT_EQ(data.rows.rowSize(0), 3);
    EXPECT_EQ(data.rows.cell(0, 2), QStringLiteral("丙"));
    // Asking for a cell beyond a short row is allowed and gives an empty text, so callers need not
    // check rowSize first.
    EXPECT_EQ(data.rows.cell(0, 5), QString()) << "past the row's end";
}

// Past 109 FAT sectors (about 7 MB) a compound file lists the rest of its
// FAT in DIFAT sectors: such an .xls is checked and read whole.
TEST(WorkbookReader, ReadsAnXlsWhoseFatGoesOnInDifatSectors)
{
    testsupport::TempDir dir;
    XlsWriter writer;
    const int s = writer.addSheet(QStringLiteral("大表"));
    // With the heading row this stays below the 65536 rows an .xls sheet can hold. The 455000
    // numbers take the file past the limit: with 512-byte sectors one FAT sector covers 128 of
    // them, so 109 cover 109 * 128 * 512 = 7143424 bytes.
    constexpr int kRows = 65000, kColumns = 7;
    for (int c = 0; c < kColumns; ++c)
        writer.writeText(s, 0, c, QStringLiteral("列%1").arg(c + 1));
    // No two cells share a value: row 1 runs from 10.5 to 16.5, row 2 from 20.5 to 26.5. A sector
    // taken in the wrong order would show as wrong numbers.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            writer.writeNumber(s, r, c, r * 10 + c + 0.5);
    const QByteArray bytes = writer.toBytes();
    // Bytes 44 and 72 of the compound file header hold the counts of FAT and DIFAT sectors. If the
    // writer became more compact, the file could drop below the limit and the test would pass
    // without testing anything; these two checks prevent that.
    ASSERT_GT(qFromLittleEndian<quint32>(bytes.constData() + 44), 109u) << "FAT sectors";
    ASSERT_GT(qFromLittleEndian<quint32>(bytes.constData() + 72), 0u) << "DIFAT sectors";
    QString error;
    const auto reader = WorkbookReader::open(dir.write(QStringLiteral("large.xls"), bytes), &error);
    ASSERT_TRUE(reader) << error.toStdString();
    WorksheetData sheet;
    ASSERT_TRUE(reader->readSheet(0, &sheet, &error)) << error.toStdString();
    ASSERT_EQ(sheet.headings.size(), kColumns);
    ASSERT_EQ(sheet.rows.size(), kRows);
    // The first, middle and last rows stand for the rest. Sheet row r is data row r - 1, as row 0
    // holds the headings.
    for (const int r : {1, kRows / 2, kRows})
        EXPECT_EQ(sheet.rows.at(r - 1), (QStringList{QString::number(r * 10) + QStringLiteral(".5"),
                                                     QString::number(r * 10 + 1) + QStringLiteral(".5"),
                                                     QString::number(r * 10 + 2) + QStringLiteral(".5"),
                                                     QString::number(r * 10 + 3) + QStringLiteral(".5"),
                                                     QString::number(r * 10 + 4) + QStringLiteral(".5"),
                                                     QString::number(r * 10 + 5) + QStringLiteral(".5"),
                                                     QString::number(r * 10 + 6) + QStringLiteral(".5")}))
            << r;
}

// Shared strings in their plain form are read from their bytes, in any other
// form by the XML reader: both give the strings as XML has them, and a part
// that is no XML is refused whichever form it starts in.
TEST(WorkbookReader, SharedStringsInEveryFormGiveTheirTexts)
{
    testsupport::TempDir dir;
    // The counts say 9 whatever a case holds, so the strings must be taken from the items
    // themselves and not from these attributes.
    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="9" uniqueCount="9">)";
    const struct
    {
        const char *name;
        // Literals such as the one with \x01 are split in two because a hex escape runs on over
        // every hex digit, and would take the b that follows as part of the number.
        QByteArray items;
        // What the items must read as, in order. Each error case leaves this empty, so a good case
        // needs at least one string.
        QStringList strings; // empty with an error
        bool closed = true;  // the part ends with </sst>
    } cases[] = {
        {"plain", "<si><t>产品</t></si>\n<si><t xml:space=\"preserve\"> 空格 </t></si><si><t>A &amp; B &lt;&gt;&quot;&apos;</t></si>",
         {QStringLiteral("产品"), QStringLiteral(" 空格 "), QStringLiteral("A & B <>\"'")}},
        {"a line end and a tab", "<si><t>甲\n乙\t丙</t></si>", {QStringLiteral("甲\n乙\t丙")}},
        {"a line end to normalise", "<si><t>甲\r\n乙</t></si>", {QStringLiteral("甲\n乙")}},
        {"a character reference", "<si><t>&#x4E2D;&#25991;</t></si>", {QStringLiteral("中文")}},
        {"rich text after a plain string", "<si><t>一</t></si><si><r><t>富</t></r><r><rPr><b/></rPr><t>文本</t></r></si>",
         {QStringLiteral("一"), QStringLiteral("富文本")}},
        {"a phonetic run", "<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh></si>", {QStringLiteral("漢字")}},
        {"empty texts", "<si><t></t></si><si><t/></si><si><t>末</t></si>", {QString(), QString(), QStringLiteral("末")}},
        {"a comment between", "<si><t>一</t></si><!-- note --><si><t>二</t></si>", {QStringLiteral("一"), QStringLiteral("二")}},
        {"a control character", "<si><t>a\x01" "b</t></si>", {}},
        {"a CDATA end in text", "<si><t>a]]>b</t></si>", {}},
        {"an unknown entity", "<si><t>a&nbsp;b</t></si>", {}},
        {"a lone byte", "<si><t>a\xFF" "b</t></si>", {}},
        {"an item not closed", "<si><t>a</t>", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // At least one cell refers to the strings, in the error cases too, so the sheet really
        // uses the part.
        const qsizetype count = std::max<qsizetype>(c.strings.size(), 1);
        // The heading is an inline string, independent of the part under test. String i then goes
        // to row i + 2 of the sheet, which is data row i.
        QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>头</t></is></c></row>";
        for (qsizetype i = 0; i < count; ++i)
            rows += "<row r=\"" + QByteArray::number(i + 2) + "\"><c r=\"A" + QByteArray::number(i + 2) +
                    "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c></row>";
        const QString path = WriteXlsx(
            dir, QStringLiteral("strings.xlsx"),
            {{QStringLiteral("xl/workbook.xml"), kSheetsWorkbook},
             {QStringLiteral("xl/_rels/workbook.xml.rels"), kSheetsAndPartsRels},
             {QStringLiteral("xl/sharedStrings.xml"), head + c.items + (c.closed ? "</sst>" : "")},
             {QStringLiteral("xl/worksheets/sheet1.xml"),
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
                  "</sheetData></worksheet>"},
             {QStringLiteral("xl/worksheets/sheet2.xml"), kSheet2}});
        QString error;
        const auto reader = WorkbookReader::open(path, &error);
        if (c.strings.isEmpty()) {
            // The shared strings are checked when the workbook is opened, so a broken part fails
            // here and not at the first sheet read.
            EXPECT_FALSE(reader);
            // The message names the part and gives a line number after 第; the comparison stops
            // before the number.
            EXPECT_TRUE(error.startsWith(QStringLiteral("文件错误：xl/sharedStrings.xml：XML 错误（第 "))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(reader) << error.toStdString();
        WorksheetData data;
        ASSERT_TRUE(reader->readSheet(0, &data, &error)) << error.toStdString();
        // An empty string before a filled one still has its row, so the case of empty texts gives
        // three rows, the first two with an empty cell.
        QStringList read;
        for (qsizetype r = 0; r < data.rows.size(); ++r)
            read << data.rows.cell(r, 0);
        while (read.size() < c.strings.size())
            read << QString(); // empty strings at the end make no rows
        EXPECT_EQ(read, c.strings);
    }
}

TEST(WorkbookReader, NumberDateAndFormatRules)
{
    // At most 15 significant digits, without trailing zeros or a negative zero. From 1e15 on the
    // form has an exponent. 999999999999999.9 is still below that, so it is rounded in the plain
    // form and gives sixteen digits, while 1e15 itself gives 1E+15.
    struct N { double v; const char *text; };
    for (const N &n : {N{0, "0"}, N{-0.0, "0"}, N{1, "1"}, N{100, "100"}, N{0.1 + 0.2, "0.3"}, N{1.0 / 3, "0.333333333333333"},
                       N{6901234567890, "6901234567890"}, N{123456789012345, "123456789012345"},
                       N{999999999999999.9, "1000000000000000"}, N{1e15, "1E+15"}, N{-12.50, "-12.5"}, N{1e-7, "0.0000001"}})
        EXPECT_EQ(WorkbookNumberText(n.v), QString::fromLatin1(n.text)) << n.v;
    // In the 1900 system serial 1 is the first day, and 59 and 61 are neighbours because 60 is a
    // day that did not exist. In the 1904 system serial 0 is the first day. A fraction is the time
    // of day: 0.75 is 18:00:00.
    struct D { double serial; bool d1904; const char *text; };
    for (const D &d : {D{45170, false, "2023-09-01"}, D{45170.75, false, "2023-09-01 18:00:00"}, D{1, false, "1900-01-01"},
                       D{59, false, "1900-02-28"}, D{61, false, "1900-03-01"}, D{0, true, "1904-01-01"},
                       D{45170.99999999, false, "2023-09-02"}})
        EXPECT_EQ(WorkbookDateText(d.serial, d.d1904), QString::fromLatin1(d.text)) << d.serial;
    // A letter makes a date only where it works as a code. The d is quoted in one format, escaped
    // by a backslash in another, and part of a colour name in [Red]. A locale in brackets does not
    // hide the date codes after it.
    struct F { const char *code; bool date; };
    for (const F &f : {F{"yyyy-mm-dd", true}, F{"h:mm AM/PM", true}, F{"0.00", false}, F{"0.00\"d\"", false},
                       F{"[Red]0.0", false}, F{"[$-804]yyyy\"年\"m\"月\"", true}, F{"#,##0\\d", false}})
        EXPECT_EQ(IsDateFormatCode(QString::fromUtf8(f.code)), f.date) << f.code;
}

// The number rule as first written (log10 for the digits, Qt's fixed
// formatting, zeros stripped): the reader's faster path must give the same.
QString NumberTextByTheRule(double value)
{
    // Infinity and NaN have no text. They must be turned away before log10, whose result could not
    // be made an int.
    if (!std::isfinite(value))
        return QString();
    // Negative zero compares equal to 0 and ends here too. The logarithm of zero would be minus
    // infinity.
    if (value == 0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15)
        return QString::number(value, 'G', 15);
    // The digits before the point, zero or negative for small fractions. 12.5 has 2 and is
    // formatted with 13 decimals; 0.00012 has -3 and gets 18, which again makes 15 significant
    // digits.
    const int integerDigits = int(std::floor(std::log10(magnitude))) + 1;
    // The lower bound matters just under 1e15: for 999999999999999.9 log10 rounds to 15, giving 16
    // digits and -1 decimals. The smallest double, 5e-324, asks for 338 decimals and stays within
    // the upper bound.
    QString text = QString::number(value, 'f', std::clamp(15 - integerDigits, 0, 340));
    // Zeros are stripped only after a decimal point; otherwise 100 would turn into 1.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        // When no decimals are left the point goes as well, so 3.000 becomes 3 and not 3 with a
        // bare point.
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

TEST(WorkbookReader, NumberTextsAreThoseOfTheRuleForAnyValue)
{
    // Values chosen for their rounding. 1 + 2^-15 is exactly 1.000030517578125, a true tie when
    // cut to 14 decimals. 9.999999999999998 rounds up to 10 and so gains a digit before the point.
    // 5e-324 is the smallest double there is.
    std::vector<double> values = {0.1, 0.7, 1.1, 2.675, 1.005, 1.0 + std::ldexp(1.0, -15), 9.99999999999999,
                                  9.999999999999998, 99.99999999999999, 999999999999999.4, 0.000123456789012345,
                                  1e-300, -1e-300, 5e-324, 123456789.123456789, 0.1 + 0.7, 1.0 / 7, -2.0 / 3,
                                  4.35, 0.015, 1234567.890123455, 12345678901234.5, 1e-15, 1e-16, 0.5, -0.5};
    // The seed is fixed and the standard defines the generator's output, so a value that differs
    // is met again on the next run.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        // Four kinds of value take turns, 50000 of each.
        switch (i % 4) {
        case 0: values.push_back(double(i) * 1.25 + (i % 20)); break;                          // sheet-like
        // Up to 2e15 divided by 10000 gives four decimals and as many as sixteen digits, so the
        // last one often has to be rounded away.
        case 1: values.push_back(double(std::int64_t(bits % 2000000000000000ULL)) / 1e4); break; // 15-16 digits
        // The shift leaves 53 bits, as many as a double holds exactly. Scaling by up to 2^-79
        // moves the point anywhere among them, and taking 1000 away makes the small ones negative.
        // The largest pass 1e15 and take the exponent form.
        case 2: values.push_back(std::ldexp(double(bits >> 11), -int(bits % 80)) - 1e3); break;  // any fraction
        default: {
            double d;
            // Sign and fraction bits stay random and the exponent is replaced by one from -40 to
            // 29, so magnitudes run from 2^-40 to just under 2^30. Infinity and NaN cannot come
            // up.
            std::uint64_t b = (bits & ~(0x7FFULL << 52)) | (std::uint64_t(1023 + int(bits % 70) - 40) << 52);
            // Copying the bytes is the defined way to view an integer's bits as a double; a
            // pointer cast would break the aliasing rules.
            std::memcpy(&d, &b, sizeof d);
            values.push_back(d);
        }
        }
    }
    int differing = 0;
    for (const double v : values) {
        // The count goes up only when the texts differ, as && stops before it otherwise. The first
        // five are reported in full and the rest are just counted, so a broken rule does not flood
        // the log.
        if (WorkbookNumberText(v) != NumberTextByTheRule(v) && ++differing <= 5)
            ADD_FAILURE() << std::setprecision(17) << v << ": " << WorkbookNumberText(v).toStdString() << " != "
                          << NumberTextByTheRule(v).toStdString();
    }
    EXPECT_EQ(differing, 0);
}

// A sheet in the less common forms of its XML: prefixed names, entities and
// character references, CDATA, comments, self-closing cells, a cell without
// a reference, spaces inside an inline string.
TEST(WorkbookReader, ReadsTheLessCommonFormsOfASheetsXml)
{
    testsupport::TempDir dir;
    // The second cell of row 1 has no reference and takes the column after A1. A2 closes itself
    // and has no value. The line break and spaces between the runs of C2 are there on purpose.
    const QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<!-- made by hand -->
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>A &amp; B</x:t></x:is></x:c><x:c t="inlineStr"><x:is><x:t>&#x4E2D;&#25991;&lt;&gt;&quot;&apos;</x:t></x:is></x:c><x:c r="C1" t="str"><x:v><![CDATA[<raw> & text]]></x:v></x:c></x:row>
<x:row r="2" spans="1:3"><x:c r="A2" s="0"/><x:c r="B2"><!-- note --><x:v>4.5</x:v></x:c><x:c r="C2" t="inlineStr"><x:is>
 <x:r><x:t>a</x:t></x:r> <x:r><x:t xml:space="preserve"> b</x:t></x:r></x:is></x:c></x:row>
</x:sheetData></x:worksheet>)";
    QString error;
    WorksheetData data;
    ASSERT_TRUE(ReadFirstSheet(dir, sheet, &data, &error)) << error.toStdString();
    // Entities, character references and CDATA are resolved in headings as in any other cell.
    EXPECT_EQ(data.headings, (QStringList{QStringLiteral("A & B"), QStringLiteral("中文<>\"'"),
                                          QStringLiteral("<raw> & text")}));
    // White space between the runs belongs to the text: a line end and a space before a, one space
    // between the runs, then the space that b brings itself. That makes two spaces between a and
    // b.
    EXPECT_EQ(data.rows.toList(), (QList<QStringList>{{QString(), QStringLiteral("4.5"), QStringLiteral("\n a  b")}}));
}

// A sheet larger than the pieces it is read in, with texts and tags across
// their borders; a broken sheet is refused, one that ends early too.
TEST(WorkbookReader, LargeBrokenAndCutSheets)
{
    testsupport::TempDir dir;
    QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    const int rows = 30000;
    // Each row has a text with an entity and a number, so a border between pieces can fall into
    // either. The row number is part of both, which makes a lost or repeated row visible.
    for (int r = 1; r <= rows; ++r)
        sheet += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                 "\" t=\"inlineStr\"><is><t>名称&amp;" + QByteArray::number(r) + "</t></is></c><c r=\"B" +
                 QByteArray::number(r) + "\"><v>" + QByteArray::number(r * 0.25, 'g', 17) + "</v></c></row>";
    const QByteArray whole = sheet + "</sheetData></worksheet>";
    // More than two megabytes, so that at least two borders of the one-megabyte pieces fall inside
    // the sheet.
    ASSERT_GT(whole.size(), 2 << 20);
    const auto read = [&](const QByteArray &part, WorksheetData *data, QString *error) {
        return ReadFirstSheet(dir, part, data, error);
    };
    WorksheetData data;
    QString error;
    ASSERT_TRUE(read(whole, &data, &error));
    EXPECT_EQ(data.headings, (QStringList{QStringLiteral("名称&1"), QStringLiteral("0.25")}));
    ASSERT_EQ(data.rows.size(), rows - 1);
    // Row 1 became the headings, so sheet row r is data row r - 2. The assertion stops at the
    // first wrong row instead of reporting thousands.
    for (int r = 2; r <= rows; ++r)
        ASSERT_EQ(data.rows.at(r - 2),
                  (QStringList{QStringLiteral("名称&") + QString::number(r), WorkbookNumberText(r * 0.25)}))
            << r;

    // A part cut inside a tag or after a row, a closing tag of another
    // element, an unknown entity: the sheet is refused, never read in part.
    const struct
    {
        // The first cut adds 7 to end right after the equals sign inside the tag; the second ends
        // cleanly after row 99. The closing tags are swapped in row 7 alone and the entity is
        // changed in row 5 alone, because the quote and the < in the patterns keep rows such as 70
        // or 50 from matching.
        QByteArray part;
        // Only the reason; the part's path is put before it in the comparison below.
        QString error;
    } broken[] = {
        {whole.left(whole.indexOf("<row r=\"100\">") + 7), QStringLiteral("内容不完整")},
        {whole.left(whole.indexOf("<row r=\"100\">")), QStringLiteral("内容不完整")},
        {QByteArray(whole).replace("</t></is></c><c r=\"B7\"", "</is></t></c><c r=\"B7\""), QStringLiteral("标记不配对")},
        {QByteArray(whole).replace("名称&amp;5<", "名称&nbsp;5<"), QStringLiteral("无效的字符引用")},
    };
    for (const auto &b : broken) {
        // The message of the previous case must not be taken for this one's.
        error.clear();
        EXPECT_FALSE(read(b.part, &data, &error));
        EXPECT_EQ(error, QStringLiteral("文件错误：xl/worksheets/sheet1.xml：") + b.error);
    }
}

// Markup of every kind ending at, or running across, the border of the
// pieces the sheet is read in (a megabyte): each is taken whole, and no row
// after it is lost.
TEST(WorkbookReader, MarkupAcrossThePiecesBordersIsTakenWhole)
{
    testsupport::TempDir dir;
    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    // The first three hold no cells, the other three make row 1. An empty comment is the shortest
    // form, and a > inside a comment or a quoted attribute must not be taken for the end of the
    // markup.
    const QByteArray markups[] = {
        "<!---->",
        "<!-- a > b -->",
        "<?pi x?>",
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲 &amp; 乙</t></is></c></row>",
        "<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[甲 & 乙]]></v></c></row>",
        "<row r=\"1\" x=\"a>b\"><c r=\"A1\" t=\"str\"><v>&#x7532;</v></c></row>",
    };
    // This has to match the size the reader takes at a time, or the markup no longer meets a
    // border and the test shows nothing.
    constexpr qsizetype kPiece = 1 << 20;
    for (const QByteArray &markup : markups) {
        // From ending two bytes before the border to starting on it.
        for (qsizetype past = -2; past <= markup.size(); ++past) {
            SCOPED_TRACE(markup.toStdString() + " ending " + std::to_string(past) + " bytes past the border");
            // White space between the elements puts the markup in place.
            QByteArray sheet = head;
            // The head is already counted in the sheet's size, so head, spaces and markup together
            // come to exactly a megabyte plus the bytes past the border.
            sheet += QByteArray(kPiece - sheet.size() - markup.size() + past, ' ');
            sheet += markup;
            // These rows show that reading goes on properly after the markup, with one more
            // comment between them.
            sheet += "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><!-- later --><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>";
            sheet += "</sheetData></worksheet>";
            QString error;
            WorksheetData data;
            ASSERT_TRUE(ReadFirstSheet(dir, sheet, &data, &error)) << error.toStdString();
            if (markup.startsWith("<row")) {
                // Row 1 comes from the markup and gives the heading, leaving rows 2 and 3 as data.
                // The character reference stands for 甲 alone; the other two rows spell out the
                // longer text.
                EXPECT_EQ(data.headings, QStringList{markup.contains("&#x") ? QStringLiteral("甲") : QStringLiteral("甲 & 乙")});
                EXPECT_EQ(data.rows.toList(), (QList<QStringList>{{QStringLiteral("2")}, {QStringLiteral("3")}}));
            } else {
                // Without a row in the markup, row 2 is the first in use and becomes the heading,
                // so one data row is left.
                EXPECT_EQ(data.headings, QStringList{QStringLiteral("2")});
                EXPECT_EQ(data.rows.toList(), (QList<QStringList>{{QStringLiteral("3")}}));
            }
        }
    }
}

} // namespace
} // namespace core
