// Hostile and broken workbooks, each made here (small: a bomb is a few
// megabytes packed) and read in a process of its own that runs under limits
// of memory and CPU time: each ends with "文件错误" naming the part and why,
// or is read whole, never a crash, a hang or a sheet read in part.

#include "core/CompoundFileCheck.h"
#include "core/XlsWriter.h"

#include "support/RawZip.h"
#include "support/TempDir.h"
#include "support/WorkbookParts.h"

#include <QProcess>
#include <QtEndian>

#include <sys/resource.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define RECEIPT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECEIPT_ASAN 1
#endif
#endif

namespace core {
namespace {

using testsupport::DeflatedEntry;
using testsupport::RawZip;
using testsupport::RawZipEntry;
using testsupport::RepeatedEntry;

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kGiB = qint64(1) << 30;

struct ProbeRun
{
    bool exitedNormally = false;
    int exitCode = -1;
    QString output;
};

// Reads the workbook in the probe under limits loose enough for any sound
// read of these small files: 2 GB of address space (unless told less) and
// 60 s of CPU time. A read that crashes, runs out of them or hangs does not
// exit normally.
ProbeRun Probe(const QString &path, const QStringList &limits = {}, qint64 addressSpace = 2 * kGiB)
{
    QProcess probe;
    probe.setChildProcessModifier([addressSpace] {
        const rlimit cpu{60, 60};
        setrlimit(RLIMIT_CPU, &cpu);
#ifndef RECEIPT_ASAN // the sanitizer's shadow memory takes address space of its own
        const rlimit memory{rlim_t(addressSpace), rlim_t(addressSpace)};
        setrlimit(RLIMIT_AS, &memory);
#else
        (void)addressSpace;
#endif
    });
    probe.start(QStringLiteral(WORKBOOK_PROBE), QStringList{path} + limits);
    ProbeRun run;
    if (!probe.waitForFinished(300000)) {
        probe.kill();
        probe.waitForFinished();
        return run;
    }
    run.exitedNormally = probe.exitStatus() == QProcess::NormalExit;
    run.exitCode = probe.exitCode();
    run.output = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    return run;
}

const QByteArray kSheetRels = testsupport::kOneSheetRels;
const QByteArray kWorkbook = testsupport::kOneSheetWorkbook;

const QByteArray kSheetHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const QByteArray kSheetTail = "</sheetData></worksheet>";

const QByteArray kStringsHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

const QByteArray kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="1"><xf numFmtId="0"/></cellXfs></styleSheet>)";

// Nine levels of ten: a billion "lol"s when expanded.
const QByteArray kLaughs = R"(<!DOCTYPE x [<!ENTITY lol "lol">
<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>)";

QByteArray InlineCell(const QByteArray &ref, const QByteArray &text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

QByteArray Sheet(const QByteArray &rows)
{
    return kSheetHead + rows + kSheetTail;
}

// A workbook of one sheet "Sheet1" with the given parts in place of the plain ones.
QByteArray Book(const RawZipEntry &sheet, const RawZipEntry &strings = DeflatedEntry("xl/sharedStrings.xml", kStringsHead + "</sst>"),
                const RawZipEntry &styles = DeflatedEntry("xl/styles.xml", kStyles),
                const QByteArray &workbook = kWorkbook, const QByteArray &rels = kSheetRels)
{
    return RawZip({DeflatedEntry("[Content_Types].xml", "<Types/>"), DeflatedEntry("xl/workbook.xml", workbook),
                   DeflatedEntry("xl/_rels/workbook.xml.rels", rels), strings, styles, sheet});
}

QByteArray BookOfSheet(const QByteArray &sheetXml)
{
    return Book(DeflatedEntry("xl/worksheets/sheet1.xml", sheetXml));
}

const QByteArray kPlainSheet = Sheet("<row r=\"1\">" + InlineCell("A1", "编号") + InlineCell("B1", "名称") + "</row>" +
                                     "<row r=\"2\">" + InlineCell("A2", "1") + InlineCell("B2", "甲") + "</row>");

struct HostileCase
{
    const char *name;
    std::function<QByteArray()> file;
    QStringList limits; // for the probe; empty: the defaults
    QString result;     // how the probe's first line begins: "error 文件错误：..." or "sheet ..."
};

void ExpectProbeResults(const std::vector<HostileCase> &cases)
{
    testsupport::TempDir dir;
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("hostile.xlsx"), c.file());
        const ProbeRun run = Probe(path, c.limits);
        ASSERT_TRUE(run.exitedNormally) << "crashed, or ran out of its time or memory";
        const QString first = run.output.section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(first.startsWith(c.result) && (c.result.startsWith(QLatin1String("error")) || first == c.result))
            << first.toStdString() << "\nnot " << c.result.toStdString();
        EXPECT_EQ(run.exitCode, c.result.startsWith(QLatin1String("error")) ? 2 : 0);
    }
}

// References beyond the sheet's last row or column are errors, column letters
// of any length among them; references within them give rows as wide as
// their own cells, however far down or right a cell lies.
TEST(HostileWorkbook, CellReferencesStayWithinTheSheetsLimits)
{
    const auto oneCell = [](const QByteArray &ref) {
        return [ref] { return BookOfSheet(Sheet("<row>" + InlineCell(ref, "x") + "</row>")); };
    };
    const QString sheetError = QStringLiteral("error 文件错误：xl/worksheets/sheet1.xml：");
    ExpectProbeResults({
        {"row two billion", oneCell("A2000000000"), {}, sheetError + QStringLiteral("单元格引用无效或超出范围：A2000000000")},
        {"five letters", oneCell("ZZZZZ1"), {}, sheetError + QStringLiteral("单元格引用无效或超出范围：ZZZZZ1")},
        {"twenty letters", oneCell("ZZZZZZZZZZZZZZZZZZZZ1"), {},
         sheetError + QStringLiteral("单元格引用无效或超出范围：ZZZZZZZZZZZZZZZZZZZZ1")},
        {"one column past XFD", oneCell("XFE1"), {}, sheetError + QStringLiteral("单元格引用无效或超出范围：XFE1")},
        {"one row past the last", oneCell("A1048577"), {}, sheetError + QStringLiteral("单元格引用无效或超出范围：A1048577")},
        {"no row", oneCell("B"), {}, sheetError + QStringLiteral("单元格引用无效或超出范围：B")},
        // Lower-case letters name the same columns as capitals.
        {"lower-case references",
         [] {
             return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("a1", "甲") + InlineCell("c1", "丙") + "</row><row r=\"2\">" +
                                      InlineCell("b2", "乙") + "</row>"));
         },
         {}, QStringLiteral("sheet 1 3 2")},
        {"lower-case last column",
         [] { return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("A1", "头") + InlineCell("xfd1", "尾") + "</row>")); }, {},
         QStringLiteral("sheet 0 16384 0")},
        {"mixed case past the last column", oneCell("xFe1"), {}, sheetError + QStringLiteral("单元格引用无效或超出范围：xFe1")},
        {"row element past the last",
         [] { return BookOfSheet(Sheet("<row r=\"1048577\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>")); }, {},
         sheetError + QStringLiteral("行号无效或超出范围：1048577")},
        {"a cell past XFD without reference",
         [] {
             return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("XFD1", "x") + "<c t=\"inlineStr\"><is><t>y</t></is></c></row>"));
         },
         {}, sheetError + QStringLiteral("单元格超出第 16384 列")},
        // The last cell of the sheet with the first: every row between, the
        // last one as wide as the sheet, the others holding only their cells.
        {"the first and the last cell",
         [] {
             return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("A1", "头") + "</row><row r=\"1048576\">" +
                                      InlineCell("XFD1048576", "尾") + "</row>"));
         },
         {}, QStringLiteral("sheet 1048575 16384 16384")},
        {"the first cell and the last row",
         [] {
             return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("A1", "头") + InlineCell("B1", "二") + "</row>" +
                                      "<row r=\"1048576\">" + InlineCell("A1048576", "尾") + "</row>"));
         },
         {}, QStringLiteral("sheet 1048575 2 1")},
        // Hundreds of rows each reaching XFD: more cells than a sheet is let hold here.
        {"every row to XFD",
         [] {
             QByteArray rows;
             for (int r = 1; r <= 400; ++r)
                 rows += "<row r=\"" + QByteArray::number(r) + "\">" + InlineCell("XFD" + QByteArray::number(r), "x") + "</row>";
             return BookOfSheet(Sheet(rows));
         },
         {QStringLiteral("--max-cells"), QStringLiteral("4000000")}, sheetError + QStringLiteral("单元格过多（超过 4000000 个）")},
    });
}

// Parts far larger unpacked than packed, larger than the archive claims or
// claimed far larger than they are: refused as they unpack, in time linear
// in what was unpacked, never sized by the archive's claim.
TEST(HostileWorkbook, PartsAreBoundedAndReadAsStreams)
{
    const QString sheetError = QStringLiteral("error 文件错误：xl/worksheets/sheet1.xml：");
    const QString stringsError = QStringLiteral("error 文件错误：xl/sharedStrings.xml：");
    const QStringList unbounded{QStringLiteral("--max-part"), QString::number(4 * kGiB), QStringLiteral("--max-ratio"),
                                QString::number(1000000000)};
    // A gigabyte of white space between two rows of the sheet.
    const QByteArray spaced = Book(RepeatedEntry("xl/worksheets/sheet1.xml",
                                                 kSheetHead + "<row r=\"1\">" + InlineCell("A1", "头") + "</row>", " ", kGiB,
                                                 "<row r=\"3\">" + InlineCell("A3", "尾") + "</row>" + kSheetTail));
    const auto spaceBetweenRows = [&spaced] { return spaced; };
    const auto claimed = [](quint64 size) {
        return [size] {
            RawZipEntry sheet = DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet);
            sheet.size = size;
            return Book(sheet);
        };
    };
    ExpectProbeResults({
        {"a gigabyte of white space in the sheet", spaceBetweenRows, {}, sheetError + QStringLiteral("压缩比异常（超过 100 倍）")},
        // Let through, it is read in one pass: a read that went over the
        // unfinished text again for each piece would run out of its time.
        {"the same read without limits", spaceBetweenRows, unbounded, QStringLiteral("sheet 2 1 1")},
        {"64 MB of white space in a tag",
         [] {
             return Book(RepeatedEntry("xl/worksheets/sheet1.xml", kSheetHead + "<row r=\"1\"", " ", 64 * kMiB,
                                       ">" + InlineCell("A1", "x") + "</row>" + kSheetTail));
         },
         unbounded, sheetError + QStringLiteral("标记过长")},
        {"64 MB of text in a cell",
         [] {
             return Book(RepeatedEntry("xl/worksheets/sheet1.xml", kSheetHead + "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>", "x",
                                       64 * kMiB, "</v></c></row>" + kSheetTail));
         },
         unbounded, sheetError + QStringLiteral("单元格内容过长")},
        {"a shared string of 256 MB",
         [] {
             return Book(DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet),
                         RepeatedEntry("xl/sharedStrings.xml", kStringsHead + "<si><t>", "x", 256 * kMiB, "</t></si></sst>"));
         },
         {}, stringsError + QStringLiteral("压缩比异常（超过 100 倍）")},
        // A million empty strings: more than they are let take here.
        {"a million shared strings",
         [] {
             return Book(DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet),
                         RepeatedEntry("xl/sharedStrings.xml", kStringsHead, "<si/>", 1000000, "</sst>"));
         },
         unbounded + QStringList{QStringLiteral("--max-strings"), QString::number(16 * kMiB)},
         stringsError + QStringLiteral("共享字符串过多")},
        {"a part claimed at 2.8 GB", claimed(2800000000u), {}, sheetError + QStringLiteral("内容过大（2800000000 字节）")},
        // Within the cap and above the probe's memory: never reserved.
        {"a part claimed at 1.9 GB", claimed(1900000000u), {}, sheetError + QStringLiteral("内容短于目录所记长度")},
    });
}

// Any error of a part's XML is a failure that names the part: a raw "&" in
// the shared strings or the styles loses no string silently, an entity
// expansion in any part ends in an error.
TEST(HostileWorkbook, ParserErrorsNameThePart)
{
    const auto withStrings = [](const QByteArray &strings) {
        return [strings] {
            return Book(DeflatedEntry("xl/worksheets/sheet1.xml", Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")),
                        DeflatedEntry("xl/sharedStrings.xml", strings));
        };
    };
    const auto withStyles = [](const QByteArray &styles) {
        return [styles] {
            return Book(DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet),
                        DeflatedEntry("xl/sharedStrings.xml", kStringsHead + "</sst>"), DeflatedEntry("xl/styles.xml", styles));
        };
    };
    const auto withWorkbook = [](const QByteArray &workbook, const QByteArray &rels = kSheetRels) {
        return [workbook, rels] {
            return Book(DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet),
                        DeflatedEntry("xl/sharedStrings.xml", kStringsHead + "</sst>"), DeflatedEntry("xl/styles.xml", kStyles),
                        workbook, rels);
        };
    };
    const QString stringsError = QStringLiteral("error 文件错误：xl/sharedStrings.xml：XML 错误（第 ");
    ExpectProbeResults({
        {"a raw & in the shared strings", withStrings(kStringsHead + "<si><t>A & B</t></si><si><t>C</t></si></sst>"), {},
         stringsError},
        {"bad UTF-8 in the shared strings", withStrings(kStringsHead + "<si><t>\xC3\x28</t></si></sst>"), {},
         stringsError},
        {"a shared string that is not there", withStrings(kStringsHead + "</sst>"), {},
         QStringLiteral("error 文件错误：xl/worksheets/sheet1.xml：共享字符串 0 不存在")},
        {"shared strings cut short", withStrings(kStringsHead + "<si><t>A</t></si>"), {},
         stringsError},
        {"a raw & in the styles",
         withStyles("<?xml version=\"1.0\"?>\n<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"a&b\"/></numFmts></styleSheet>"),
         {}, QStringLiteral("error 文件错误：xl/styles.xml：XML 错误（第 2 行）：")},
        {"a raw & in the workbook",
         withWorkbook("<?xml version=\"1.0\"?>\n<workbook><sheets><sheet name=\"A&B\" r:id=\"rId1\"/></sheets></workbook>"), {},
         QStringLiteral("error 文件错误：xl/workbook.xml：XML 错误（第 2 行）：")},
        {"broken relationships", withWorkbook(kWorkbook, "<Relationships><Relationship</Relationships>"), {},
         QStringLiteral("error 文件错误：xl/_rels/workbook.xml.rels：XML 错误（第 1 行）：")},
    });
    // Billion laughs: the expansion is refused in every part, never carried out.
    const QString laughs = QStringLiteral("error 文件错误：");
    testsupport::TempDir dir;
    const std::vector<std::pair<const char *, QByteArray>> bombs = {
        {"shared strings",
         withStrings("<?xml version=\"1.0\"?>\n" + kLaughs + "<sst><si><t>&lol9;</t></si></sst>")()},
        {"workbook", withWorkbook("<?xml version=\"1.0\"?>\n" + kLaughs +
                                  "<workbook><sheets><sheet name=\"&lol9;\" r:id=\"rId1\"/></sheets></workbook>")()},
        {"sheet", BookOfSheet("<?xml version=\"1.0\"?>\n" + kLaughs + "<worksheet><sheetData><row r=\"1\">" +
                              InlineCell("A1", "&lol9;") + "</row></sheetData></worksheet>")},
    };
    for (const auto &[where, book] : bombs) {
        SCOPED_TRACE(where);
        const ProbeRun run = Probe(dir.write(QStringLiteral("laughs.xlsx"), book));
        ASSERT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.startsWith(laughs)) << run.output.toStdString();
    }
}

// Archives broken in other ways, and oddities a sound workbook may hold.
TEST(HostileWorkbook, BrokenArchivesAndOddParts)
{
    const QByteArray plain = BookOfSheet(kPlainSheet);
    ExpectProbeResults({
        {"a plain workbook", [&] { return plain; }, {}, QStringLiteral("sheet 1 2 2")},
        {"cut in half", [&] { return plain.left(plain.size() / 2); }, {},
         QStringLiteral("error 文件错误：压缩包：Not a zip archive")},
        {"packed bytes spoilt",
         [] {
             RawZipEntry sheet = DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet);
             for (qsizetype i = 8; i < sheet.packed.size() - 8; i += 7)
                 sheet.packed[i] = char(sheet.packed[i] ^ 0x5A);
             return Book(sheet);
         },
         {}, QStringLiteral("error 文件错误：xl/worksheets/sheet1.xml：无法解压")},
        {"a sheet named by a path out of the archive",
         [] {
             QByteArray rels = kSheetRels;
             rels.replace("worksheets/sheet1.xml", "../../../../etc/passwd");
             return Book(DeflatedEntry("../../../../etc/passwd", kPlainSheet),
                         DeflatedEntry("xl/sharedStrings.xml", kStringsHead + "</sst>"), DeflatedEntry("xl/styles.xml", kStyles),
                         kWorkbook, rels);
         },
         {}, QStringLiteral("error 文件错误：xl/../../../../etc/passwd：缺少该部件")},
        {"bad UTF-8 in an inline text",
         [] { return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("A1", "\xC3\x28\xFF") + "</row>")); }, {},
         QStringLiteral("error 文件错误：xl/worksheets/sheet1.xml：单元格 A1 的文字不是有效的 UTF-8")},
        {"two million nested elements",
         [] {
             return Book(RepeatedEntry("xl/worksheets/sheet1.xml", kSheetHead, "<a>", 2000000,
                                       QByteArray("</a>").repeated(2000000) + kSheetTail));
         },
         {}, QStringLiteral("sheet 0 0 0")},
    });
}

// ---- .xls ---------------------------------------------------------------------

quint32 U32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

void SetU32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// An .xls of twenty headings and enough rows for its workbook stream to
// span many sectors, with where its FAT, directory and stream lie.
struct CompoundBook
{
    QByteArray bytes;
    qsizetype fat = 0;          // offset of the first FAT sector
    quint32 directory = 0;      // first sector of the directory
    qsizetype streamEntry = 0;  // offset of the workbook stream's directory entry
    quint32 streamStart = 0;    // its first sector

    qsizetype fatEntry(quint32 sector) const { return fat + qsizetype(sector) * 4; }
    qsizetype entryIndex() const { return (streamEntry - (qsizetype(directory) + 1) * 512) / 128; }
};

CompoundBook MakeCompoundBook()
{
    XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("产品"));
    for (int c = 0; c < 20; ++c)
        writer.writeText(sheet, 0, c, QStringLiteral("标题%1").arg(c + 1));
    for (int r = 1; r <= 200; ++r)
        for (int c = 0; c < 20; ++c)
            writer.writeNumber(sheet, r, c, r * 100 + c);
    CompoundBook book;
    book.bytes = writer.toBytes();
    book.fat = (qsizetype(U32(book.bytes, 76)) + 1) * 512;
    book.directory = U32(book.bytes, 48);
    const qsizetype entries = (qsizetype(book.directory) + 1) * 512;
    for (qsizetype e = entries; e < entries + 512; e += 128) {
        if (book.bytes.mid(e, 16) == QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16)) {
            book.streamEntry = e;
            book.streamStart = U32(book.bytes, e + 116);
        }
    }
    return book;
}

// A compound file whose chains loop, leave the file or end early is refused
// before the workbook in it is read: never a part of its sheets.
TEST(HostileWorkbook, XlsSectorChainsAreCheckedFirst)
{
    const CompoundBook sound = MakeCompoundBook();
    ASSERT_GT(sound.streamEntry, 0);
    ASSERT_GT(U32(sound.bytes, sound.streamEntry + 120), 8 * 512u) << "the stream spans many sectors";
    const auto patched = [&sound](std::function<void(QByteArray &)> patch) {
        return [&sound, patch] {
            QByteArray bytes = sound.bytes;
            patch(bytes);
            return bytes;
        };
    };
    const quint32 start = sound.streamStart;
    const QString error = QStringLiteral("error 文件错误：复合文档：");
    const std::vector<HostileCase> cases = {
        {"sound", [&] { return sound.bytes; }, {}, QStringLiteral("sheet 200 20 20")},
        {"a loop back to the stream's second sector",
         patched([&](QByteArray &b) { SetU32(b, sound.fatEntry(start + 5), start + 1); }), {},
         error + QStringLiteral("数据流“Workbook”的扇区链循环或与其他扇区链交叉（扇区 %1）").arg(start + 1)},
        {"a sector that follows itself", patched([&](QByteArray &b) { SetU32(b, sound.fatEntry(start), start); }), {},
         error + QStringLiteral("数据流“Workbook”的扇区链循环或与其他扇区链交叉（扇区 %1）").arg(start)},
        {"a sector beyond the file", patched([&](QByteArray &b) { SetU32(b, sound.fatEntry(start + 2), 0x00ABCDEF); }), {},
         error + QStringLiteral("数据流“Workbook”的扇区 11259375 超出文件范围")},
        {"a free sector in the chain", patched([&](QByteArray &b) { SetU32(b, sound.fatEntry(start + 2), 0xFFFFFFFF); }), {},
         error + QStringLiteral("数据流“Workbook”的扇区 4294967295 超出文件范围")},
        {"a chain into the directory",
         patched([&](QByteArray &b) { SetU32(b, sound.fatEntry(start + 3), sound.directory); }), {},
         error + QStringLiteral("数据流“Workbook”的扇区链循环或与其他扇区链交叉（扇区 %1）").arg(sound.directory)},
        {"a stream shorter than its entry",
         patched([&](QByteArray &b) { SetU32(b, sound.streamEntry + 120, U32(b, sound.streamEntry + 120) + 4096); }), {},
         error + QStringLiteral("数据流“Workbook”短于目录所记长度")},
        {"a directory that follows itself",
         patched([&](QByteArray &b) { SetU32(b, sound.fatEntry(sound.directory), sound.directory); }), {},
         error + QStringLiteral("目录的扇区链循环或与其他扇区链交叉（扇区 %1）").arg(sound.directory)},
        {"a name longer than its field",
         patched([&](QByteArray &b) { qToLittleEndian(quint16(200), b.data() + sound.streamEntry + 64); }), {},
         error + QStringLiteral("目录项 %1 的名称无效").arg(sound.entryIndex())},
        {"a name without its NUL",
         patched([&](QByteArray &b) { qToLittleEndian(quint16('x'), b.data() + sound.streamEntry + 16); }), {},
         error + QStringLiteral("目录项 %1 的名称无效").arg(sound.entryIndex())},
        {"an entry of no known type", patched([&](QByteArray &b) { b[sound.streamEntry + 66] = char(56); }), {},
         error + QStringLiteral("目录项 %1 的类型无效").arg(sound.entryIndex())},
        {"no workbook stream", patched([&](QByteArray &b) { b[sound.streamEntry] = 'X'; }), {},
         error + QStringLiteral("没有工作簿数据流")},
        {"a FAT sector beyond the file", patched([&](QByteArray &b) { SetU32(b, 76, 0x7FFFFF00); }), {},
         error + QStringLiteral("FAT的扇区 2147483392 超出文件范围")},
        {"a FAT larger than the file", patched([&](QByteArray &b) { SetU32(b, 44, 0x10000000); }), {},
         error + QStringLiteral("FAT 扇区数无效")},
        {"a mini stream cut off", patched([&](QByteArray &b) { SetU32(b, 56, 512); }), {},
         error + QStringLiteral("复合文档头无效")},
        {"the file cut short", [&] { return sound.bytes.left(sound.bytes.size() - 4096); }, {},
         error + QStringLiteral("数据流“Workbook”的扇区 %1 超出文件范围").arg((sound.bytes.size() - 4096) / 512 - 1)},
    };
    ExpectProbeResults(cases);
}

// Puts a directory entry's name (UTF-16, with its NUL and its length).
void SetEntryName(QByteArray &b, qsizetype entry, const QString &name)
{
    for (qsizetype i = 0; i < 32; ++i)
        qToLittleEndian(quint16(i < name.size() ? name.at(i).unicode() : 0), b.data() + entry + i * 2);
    qToLittleEndian(quint16((name.size() + 1) * 2), b.data() + entry + 64);
}

// Each of these files is refused, or read, for what it is, and says so.
TEST(HostileWorkbook, EachRefusalGivesItsOwnReason)
{
    const auto withWorkbook = [](const QByteArray &workbook, const QByteArray &rels) {
        return Book(DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet),
                    DeflatedEntry("xl/sharedStrings.xml", kStringsHead + "</sst>"), DeflatedEntry("xl/styles.xml", kStyles),
                    workbook, rels);
    };
    const QString sheetError = QStringLiteral("error 文件错误：xl/worksheets/sheet1.xml：");
    ExpectProbeResults({
        // FreeXL gives up on a sheet name that is no UTF-16 text; nothing in the
        // file is protected.
        {"an .xls with a lone surrogate in a sheet name",
         [] {
             XlsWriter writer;
             const int sheet = writer.addSheet(QStringLiteral("Sheet1"));
             writer.writeText(sheet, 0, 0, QStringLiteral("编号"));
             writer.writeNumber(sheet, 1, 0, 1);
             QByteArray bytes = writer.toBytes();
             // "Sheet1" as three UTF-16 units in the same six bytes: a high surrogate, "A", "B".
             const qsizetype at = bytes.indexOf("Sheet1");
             bytes[at - 2] = 3;
             bytes[at - 1] = 1;
             bytes.replace(at, 6, QByteArray("\x00\xD8" "A\0" "B\0", 6));
             return bytes;
         },
         {}, QStringLiteral("error 文件错误：工作簿：内容无效，无法读取")},
        // A workbook saved with a password: a compound file holding the
        // encryption's description and the encrypted package, no workbook stream.
        {"an .xlsx saved with a password",
         [] {
             CompoundBook book = MakeCompoundBook();
             SetEntryName(book.bytes, book.streamEntry, QStringLiteral("EncryptedPackage"));
             const qsizetype info = book.streamEntry + 128; // an unused entry after it
             EXPECT_EQ(book.bytes.at(info + 66), 0);
             SetEntryName(book.bytes, info, QStringLiteral("EncryptionInfo"));
             book.bytes[info + 66] = 2; // a stream, empty
             SetU32(book.bytes, info + 116, 0xFFFFFFFE);
             SetU32(book.bytes, info + 120, 0);
             return book.bytes;
         },
         {}, QStringLiteral("error 文件错误：工作簿：受密码保护")},
        {"archive entries flagged as encrypted",
         [] {
             QList<RawZipEntry> entries = {DeflatedEntry("[Content_Types].xml", "<Types/>"),
                                           DeflatedEntry("xl/workbook.xml", kWorkbook),
                                           DeflatedEntry("xl/_rels/workbook.xml.rels", kSheetRels),
                                           DeflatedEntry("xl/worksheets/sheet1.xml", kPlainSheet)};
             for (RawZipEntry &e : entries)
                 e.encrypted = true;
             return RawZip(entries);
         },
         {}, QStringLiteral("error 文件错误：xl/_rels/workbook.xml.rels：受密码保护")},
        {"a character cut short in a cell",
         [] {
             return BookOfSheet(Sheet("<row r=\"1\">" + InlineCell("A1", "名称") + "</row><row r=\"2\">" +
                                      InlineCell("B2", "\xE4\xB8") + "</row>"));
         },
         {}, sheetError + QStringLiteral("单元格 B2 的文字不是有效的 UTF-8")},
        {"a sheet whose relationship points at the workbook",
         [withWorkbook] {
             QByteArray rels = kSheetRels;
             rels.replace("worksheets/sheet1.xml", "workbook.xml");
             return withWorkbook(kWorkbook, rels);
         },
         {}, QStringLiteral("error 文件错误：xl/workbook.xml：不是工作表（根元素为 workbook）")},
        {"a sheet of a relationship that is not there",
         [withWorkbook] {
             QByteArray workbook = kWorkbook;
             workbook.replace("</sheets>", "<sheet name=\"第二页\" sheetId=\"2\" r:id=\"rId9\"/></sheets>");
             return withWorkbook(workbook, kSheetRels);
         },
         {}, QStringLiteral("error 文件错误：xl/workbook.xml：工作表“第二页”的关系“rId9”不存在")},
        // Rows alike pack far beyond any ratio; the cells they make are few
        // enough for the cap, and that is what bounds them.
        {"a legal sheet of 16,384 rows of 300 ones",
         [] {
             const QByteArray row = "<row>" + QByteArray("<c><v>1</v></c>").repeated(300) + "</row>";
             return Book(RepeatedEntry("xl/worksheets/sheet1.xml", kSheetHead, row, 16384, kSheetTail));
         },
         {}, QStringLiteral("sheet 16383 300 300")},
    });
}

// The offset of `pattern` in `bytes`, where `at` (a pattern's offset) says so; -1 when none does.
qsizetype FindWhere(const QByteArray &bytes, const QByteArray &pattern,
                    const std::function<bool(qsizetype)> &at)
{
    for (qsizetype i = bytes.indexOf(pattern); i >= 0; i = bytes.indexOf(pattern, i + 1))
        if (at(i))
            return i;
    return -1;
}

// FreeXL copies each text as long as its record says, wherever the record
// ends; so does it the rest of a shared string continued in the next record.
// A workbook whose records would have it read past them is refused before
// FreeXL opens it, naming the record; under the sanitizer the probe would
// crash on each of these were they handed on.
TEST(HostileWorkbook, XlsRecordsFreeXlWouldReadPastAreRefused)
{
    // Two-byte characters that split once between the SST record and a CONTINUE.
    const QString split = QStringLiteral("汉").repeated(4500);
    const auto make = [](const QString &longText) {
        XlsWriter writer;
        const int sheet = writer.addSheet(QStringLiteral("产品"));
        writer.writeText(sheet, 0, 0, QStringLiteral("编号"));
        writer.writeText(sheet, 0, 1, QStringLiteral("名称"));
        writer.writeNumber(sheet, 1, 0, 7);
        writer.writeText(sheet, 1, 1, longText);
        writer.writeDateTime(sheet, 2, 0, QDateTime(QDate(2023, 9, 1), QTime(8, 30)), true);
        return writer.toBytes();
    };
    const QByteArray sound = make(split);
    // 4500 two-byte characters of 汉: the length, the option byte, the first one.
    const QByteArray splitHead("\x94\x11\x01\x49\x6C", 5);
    ASSERT_GE(sound.indexOf(splitHead), 0);
    const QString overrun = QStringLiteral("（类型 0x%1）所记的文字超出记录");
    struct Case
    {
        const char *name;
        std::function<QByteArray()> file;
        QString reason; // how the refusal ends; empty: the workbook is read
    };
    const std::vector<Case> cases = {
        {"sound, a text continued once", [&] { return sound; }, QString()},
        {"a continued text longer than its CONTINUE record",
         [&] {
             QByteArray b = sound;
             b.replace(b.indexOf(splitHead), 2, QByteArray("\xFF\xFF", 2)); // 65535 characters
             return b;
         },
         overrun.arg(QStringLiteral("003c"))},
        // The writer cuts a text at the cell's limit of 32767 characters, but
        // the rest of one in two-byte characters fills many CONTINUE records:
        // FreeXL would take it from the first one alone.
        {"a text continued over many records", [&] { return make(QStringLiteral("长").repeated(32767)); },
         overrun.arg(QStringLiteral("003c"))},
        {"a LABEL whose text runs past it",
         [&] {
             QByteArray b = sound;
             // The NUMBER at row 1, column 0 (14 bytes) as a LABEL of 100 one-byte characters.
             const qsizetype at = b.indexOf(QByteArray("\x03\x02\x0E\x00\x01\x00\x00\x00", 8));
             EXPECT_GE(at, 0);
             b[at] = 0x04;
             b.replace(at + 10, 3, QByteArray("\x64\x00\x00", 3));
             return b;
         },
         overrun.arg(QStringLiteral("0204"))},
        {"a FORMAT whose text runs past it",
         [&] {
             QByteArray b = sound;
             const qsizetype at = FindWhere(b, QByteArray("\x1E\x04", 2), [&b](qsizetype i) {
                 return b.mid(i + 4, 2) == QByteArray("\xA4\x00", 2); // number format 164
             });
             EXPECT_GE(at, 0);
             b.replace(at + 6, 2, QByteArray("\xFF\x7F", 2));
             return b;
         },
         overrun.arg(QStringLiteral("041e"))},
        {"a FILEPASS record: the rest is encrypted",
         [&] {
             QByteArray b = sound;
             const qsizetype at = b.indexOf(QByteArray("\x42\x00\x02\x00\xB0\x04", 6)); // CODEPAGE, UTF-16
             EXPECT_GE(at, 0);
             b[at] = 0x2F;
             return b;
         },
         QStringLiteral("受密码保护")},
        // FreeXL would refuse the cells this takes, then free the ones it
        // took for a smaller sheet (after a first DIMENSION) as if this large.
        {"a sheet whose DIMENSION takes more cells than FreeXL keeps",
         [&] {
             QByteArray b = sound;
             const qsizetype at = b.indexOf(QByteArray("\x00\x02\x0E\x00\x00\x00\x00\x00", 8));
             EXPECT_GE(at, 0);
             SetU32(b, at + 8, 0x100000);                          // past the last row
             qToLittleEndian(quint16(0xFF00), b.data() + at + 14); // past the last column
             return b;
         },
         QStringLiteral("工作表的行列数过多（1048576 行 × 65280 列）")},
        {"a workbook stream whose chain outruns its size",
         [&] {
             QByteArray b = sound;
             const qsizetype entry = FindWhere(b, QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0\0\0", 18),
                                               [](qsizetype i) { return i % 128 == 0; });
             EXPECT_GE(entry, 0);
             SetU32(b, entry + 120, U32(b, entry + 120) - 1024);
             return b;
         },
         QStringLiteral("工作簿数据流的扇区链长于目录所记长度")},
    };
    testsupport::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.file();
        QString reason;
        EXPECT_EQ(CheckWorkbookRecords(bytes, &reason), c.reason.isEmpty()) << reason.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(reason.endsWith(c.reason)) << reason.toStdString();
        }
        const ProbeRun run = Probe(dir.write(QStringLiteral("records.xls"), bytes));
        ASSERT_TRUE(run.exitedNormally) << "crashed, or ran out of its time or memory";
        const QString first = run.output.section(QLatin1Char('\n'), 0, 0);
        const QString expected = c.reason.isEmpty() ? QStringLiteral("sheet 2 2 1") // rows under the headings
                                                    : QStringLiteral("error 文件错误：工作簿：") + reason;
        EXPECT_EQ(first, expected);
    }
}

// A BIFF8 record: its type, its size, its body.
QByteArray Record(quint16 type, const QByteArray &body)
{
    QByteArray r(4, '\0');
    qToLittleEndian(type, r.data());
    qToLittleEndian(quint16(body.size()), r.data() + 2);
    r.append(body);
    return r;
}

QByteArray U16Bytes(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Workbooks of a few records each, on what FreeXL keeps from record to
// record: the formats it counted and the sheets it takes cells for.
TEST(HostileWorkbook, XlsRecordsFreeXlWouldKeepBeyondItsTablesAreRefused)
{
    const QByteArray bof = Record(0x0809, U16Bytes(0x0600) + U16Bytes(0x0005) + QByteArray(12, '\0'));
    const QByteArray sheetBof = Record(0x0809, U16Bytes(0x0600) + U16Bytes(0x0010) + QByteArray(12, '\0'));
    const QByteArray eof = Record(0x000A, {});
    const QByteArray codePage = Record(0x0042, U16Bytes(0x04B0));
    // Globals with one sheet "S" whose records start at `offset`.
    const auto globals = [&](const QByteArray &extra, quint32 offset) -> QByteArray {
        QByteArray sheet(4, '\0');
        qToLittleEndian(offset, sheet.data());
        sheet += QByteArray("\0\0\x01\0S", 5);
        return bof + codePage + extra + Record(0x0085, sheet) + eof;
    };
    const auto number = [](quint16 row, quint16 column) -> QByteArray {
        return Record(0x0203, U16Bytes(row) + U16Bytes(column) + U16Bytes(0) + QByteArray(8, '\0'));
    };
    const auto book = [&](const QByteArray &extra, const QByteArray &cells) -> QByteArray {
        const QByteArray head = globals(extra, 0);
        return XlsCompoundFile(globals(extra, quint32(head.size())) + sheetBof + cells + eof);
    };
    struct Case
    {
        const char *name;
        QByteArray file;
        QString reason; // empty: the workbook is read
    };
    const QByteArray xf = Record(0x00E0, QByteArray(20, '\0'));
    const auto dimension = [](quint32 rows, quint16 columns) -> QByteArray {
        QByteArray body(14, '\0');
        qToLittleEndian(rows, body.data() + 4);
        qToLittleEndian(columns, body.data() + 10);
        return Record(0x0200, body);
    };
    // Sheets of no records of their own: FreeXL takes cells for the last
    // sheet it read once more for each of them.
    const QByteArray nowhere = [] {
        QByteArray sheet(4, '\xFF');
        sheet += QByteArray("\0\0\x01\0T", 5);
        return Record(0x0085, sheet).repeated(2);
    }();
    const qsizetype secondDimension = globals({}, 0).size() + sheetBof.size() + dimension(4, 3).size();
    const std::vector<Case> cases = {
        {"a sheet without dimensions, its cells near", book({}, number(3, 2)), QString()},
        {"8192 formats", book(xf.repeated(8192), number(3, 2)), QString()},
        // FreeXL would look up a cell's format 8193 and on past its table.
        {"8193 formats", book(xf.repeated(8193), number(3, 2)),
         QStringLiteral("单元格格式过多（超过 8192 个）")},
        {"a sheet without dimensions, a cell far out", book({}, number(65535, 65000)),
         QStringLiteral("工作表的行列数过多（65536 行 × 65001 列）")},
        {"a sheet whose dimensions come twice", book({}, dimension(4, 3) + dimension(4, 3) + number(3, 2)),
         QStringLiteral("工作簿数据流第 %1 字节处：工作表的尺寸记录重复").arg(secondDimension)},
        {"the largest sheet, with two sheets without records", book(nowhere, dimension(65536, 256) + number(3, 2)),
         QStringLiteral("工作簿的单元格过多（超过 512 MB）")},
    };
    testsupport::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_EQ(CheckWorkbookRecords(c.file, &reason), c.reason.isEmpty()) << reason.toStdString();
        EXPECT_EQ(reason, c.reason);
        const ProbeRun run = Probe(dir.write(QStringLiteral("records.xls"), c.file));
        ASSERT_TRUE(run.exitedNormally) << "crashed, or ran out of its time or memory";
        const QString first = run.output.section(QLatin1Char('\n'), 0, 0);
        // What the reader makes of a sheet whose one cell lies below an empty first row.
        const QString expected = c.reason.isEmpty() ? QStringLiteral("sheet 0 1 0")
                                                    : QStringLiteral("error 文件错误：工作簿：") + c.reason;
        EXPECT_EQ(first, expected);
    }
}

// The cell cap is checked as each cell arrives: a sheet whose rows would
// hold thirteen billion bytes of cells is refused within a small part of
// the memory that building it whole and checking it then would need.
TEST(HostileWorkbook, CellCapIsCheckedAsCellsArrive)
{
    QByteArray rows;
    for (int r = 1; r <= 100000; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"XFD" + n + "\"><v>" + n + "</v></c></row>";
    }
    testsupport::TempDir dir;
    const QString path = dir.write(QStringLiteral("wide.xlsx"), BookOfSheet(Sheet(rows)));
    const ProbeRun run = Probe(path, {QStringLiteral("--max-cells"), QStringLiteral("1000000")}, 512 * kMiB);
    ASSERT_TRUE(run.exitedNormally) << "crashed, or ran out of its time or memory";
    EXPECT_EQ(run.output.toStdString(), "error 文件错误：xl/worksheets/sheet1.xml：单元格过多（超过 1000000 个）");
    EXPECT_EQ(run.exitCode, 2);
}

} // namespace
} // namespace core
