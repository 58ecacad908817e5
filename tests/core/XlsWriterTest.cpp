/*
 * Writes workbooks with core::XlsWriter, saves them to a temporary folder and reads them back with
 * FreeXL, so the output is judged by a reader that shares no code with the writer. ReadBack owns
 * the FreeXL handle and folds the library's cell types into one variant, which Text and Number
 * unwrap for the comparisons. The order is fixed: save, open, check ok(), select a sheet, then ask
 * for dimensions or cells. Where FreeXL cannot judge the result, the bytes from toBytes() are
 * examined instead.
 */
#include "core/XlsWriter.h"
#include "core/CompoundFileCheck.h"

#include "support/TempDir.h"

#include <QFile>

#include <freexl.h>
#include <gtest/gtest.h>

#include <variant>

namespace
{

// A cell FreeXL read as a date or a date and time, in its text form.
struct DateCell {
    // A type of its own, so that a date written as plain text, which comes back as a QString,
    // cannot pass for a real date cell.
    QString text;
};
using CellValue = std::variant<std::monostate, double, QString, DateCell>;

// The workbook as FreeXL reads it back.
class ReadBack
{
  public:
    // A constructor cannot return a failure, so the status is kept and the test has to check ok()
    // before it reads anything. encodeName turns the path into the file system's own encoding,
    // which the Chinese file name below needs.
    explicit ReadBack(const QString &path)
    {
        m_status = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    }
    ~ReadBack()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    // A copy would hold the same handle, and the two destructors would close it twice.
    ReadBack(const ReadBack &) = delete;
    ReadBack &operator=(const ReadBack &) = delete;

    bool ok() const { return m_status == FREEXL_OK; }
    unsigned info(unsigned short what) const
    {
        // The call's status is not looked at: a query that stores nothing leaves 0, which shows as
        // a mismatch, such as 0 sheets where 1 is expected.
        unsigned value = 0;
        freexl_get_info(m_handle, what, &value);
        return value;
    }
    QString sheetName(unsigned short index) const
    {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(m_handle, index, &name) != FREEXL_OK || !name)
            return QStringLiteral("<none>");
        return QString::fromUtf8(name);
    }
    // Must come before dimensions() and cell(), which read the active sheet. A failed ASSERT_EQ
    // records the failure and leaves this function, not the calling test.
    void select(unsigned short index)
    {
        ASSERT_EQ(freexl_select_active_worksheet(m_handle, index), FREEXL_OK);
    }
    // These are counts, not last indexes: a sheet whose furthest cell is row 3, column 3 gives 4
    // and 4.
    std::pair<unsigned, unsigned short> dimensions() const
    {
        unsigned rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(m_handle, &rows, &columns);
        return {rows, columns};
    }
    CellValue cell(unsigned row, unsigned short column) const
    {
        FreeXL_CellValue value;
        // A failed read becomes a marker text, not an empty cell, so the tests that expect an
        // empty cell do not pass on an error.
        if (freexl_get_cell_value(m_handle, row, column, &value) != FREEXL_OK)
            return QStringLiteral("<error>");
        switch (value.type) {
        // Whole numbers and fractions end up as one type, so a test that wrote 3 need not know in
        // which of the two forms it was stored or read.
        case FREEXL_CELL_INT:
            return static_cast<double>(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return value.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(value.value.text_value);
        case FREEXL_CELL_NULL:
            return std::monostate();
        // FreeXL hands dates over already formatted as text, hence text_value and not a day
        // number.
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
            return DateCell{QString::fromUtf8(value.value.text_value)};
        default:
            return QStringLiteral("<other>");
        }
    }

  private:
    const void *m_handle = nullptr;
    int m_status = FREEXL_OK;
};

// A number, a date or an empty cell turns into a marker that matches no expected text. The markers
// made by cell() are QStrings too, so they pass through and show up in the failure message.
QString Text(const CellValue &value)
{
    if (const QString *text = std::get_if<QString>(&value))
        return *text;
    return QStringLiteral("<not text>");
}

// The fallback is a number that none of the tests write, so a cell of the wrong type fails the
// comparison.
double Number(const CellValue &value)
{
    if (const double *number = std::get_if<double>(&value))
        return *number;
    return -999999;
}

} // namespace

// One sheet of mixed cells goes through a full round trip, under a file name that is itself
// Chinese.
TEST(XlsWriter, ChineseTextsAndNumbersReadBack)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("收款收据.xls"));

    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("单据明细"));
    const QStringList header = {QStringLiteral("单据编号"), QStringLiteral("客户名称"),
                                QStringLiteral("金额"), QStringLiteral("数量")};
    for (int c = 0; c < header.size(); ++c)
        ASSERT_TRUE(writer.writeText(sheet, 0, c, header[c]));
    ASSERT_TRUE(writer.writeText(sheet, 1, 0, QStringLiteral("SK20230901001")));
    ASSERT_TRUE(writer.writeText(sheet, 1, 1, QStringLiteral("北京某某科技有限公司（朝阳）")));
    ASSERT_TRUE(writer.writeNumber(sheet, 1, 2, 1234.56));
    ASSERT_TRUE(writer.writeNumber(sheet, 1, 3, 3));
    ASSERT_TRUE(writer.writeText(sheet, 2, 0, QStringLiteral("SK20230901002")));
    ASSERT_TRUE(
        writer.writeText(sheet, 2, 1, QStringLiteral("北京某某科技有限公司（朝阳）"))); // shared string
    ASSERT_TRUE(writer.writeNumber(sheet, 2, 2, -0.5));
    // The emoji lies outside the basic plane and takes two UTF-16 units, so a length counted in
    // characters instead of units would garble this text.
    ASSERT_TRUE(writer.writeText(sheet, 2, 3, QStringLiteral("壹仟贰佰叁拾肆元伍角陆分 ￥ € 😀")));
    // A null text is accepted, and the cell is expected to read back as empty rather than as a
    // text of length 0.
    ASSERT_TRUE(writer.writeText(sheet, 3, 1, QString()));
    // Larger than a 64-bit integer can hold (about 9.2e18), so it survives only as a
    // floating-point value.
    ASSERT_TRUE(writer.writeNumber(sheet, 3, 2, 1e20));
    ASSERT_TRUE(writer.save(path));

    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.info(FREEXL_BIFF_VERSION), unsigned(FREEXL_BIFF_VER_8));
    EXPECT_EQ(book.info(FREEXL_BIFF_SHEET_COUNT), 1u);
    EXPECT_EQ(book.info(FREEXL_BIFF_CODEPAGE), unsigned(FREEXL_BIFF_UTF16LE));
    EXPECT_EQ(book.sheetName(0), QStringLiteral("单据明细"));
    book.select(0);
    // Rows 0 to 3 and columns 0 to 3 were touched, which makes 4 by 4.
    EXPECT_EQ(book.dimensions(), std::make_pair(4u, static_cast<unsigned short>(4)));
    for (unsigned short c = 0; c < header.size(); ++c)
        EXPECT_EQ(Text(book.cell(0, c)), header[c]);
    EXPECT_EQ(Text(book.cell(1, 0)), QStringLiteral("SK20230901001"));
    EXPECT_EQ(Text(book.cell(1, 1)), QStringLiteral("北京某某科技有限公司（朝阳）"));
    EXPECT_DOUBLE_EQ(Number(book.cell(1, 2)), 1234.56);
    EXPECT_DOUBLE_EQ(Number(book.cell(1, 3)), 3);
    // The second use of a text already stored for row 1: both cells have to lead to the same
    // string.
    EXPECT_EQ(Text(book.cell(2, 1)), QStringLiteral("北京某某科技有限公司（朝阳）"));
    EXPECT_DOUBLE_EQ(Number(book.cell(2, 2)), -0.5);
    EXPECT_EQ(Text(book.cell(2, 3)), QStringLiteral("壹仟贰佰叁拾肆元伍角陆分 ￥ € 😀"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(book.cell(3, 1)));
    EXPECT_DOUBLE_EQ(Number(book.cell(3, 2)), 1e20);
    // This cell was never written, and it reads the same as the one given a null text.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(book.cell(3, 0)));
}

// The cases fill column 0 from row 0 down, one row each, and are read back in the same order. The
// row after them takes an invalid date.
TEST(XlsWriter, DatesAreDateCells)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("Sheet1"));
    struct Case {
        QDateTime when;
        bool withTime;
        const char *readBack; // the date text, or "text:" and the text for a day without a number
    };
    // In the 1900 date system, 1 March 1900 is the first day after a 29 February that never
    // existed but is counted, so an offset that is wrong by one shows here. 31 December 1899 lies
    // before day 1 and is expected as text.
    const Case cases[] = {
        {QDateTime(QDate(2023, 9, 1), QTime(0, 0)), false, "2023-09-01"},
        {QDateTime(QDate(2023, 9, 1), QTime(14, 30, 5)), false, "2023-09-01"}, // a date keeps no time
        {QDateTime(QDate(2023, 9, 1), QTime(14, 30, 5)), true, "2023-09-01 14:30:05"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), true, "2024-02-29 23:59:59"},
        {QDateTime(QDate(1900, 3, 1), QTime(0, 0)), false, "1900-03-01"},
        {QDateTime(QDate(1899, 12, 31), QTime(8, 0)), true, "text:1899-12-31 08:00:00"},
    };
    int row = 0;
    for (const Case &c : cases)
        ASSERT_TRUE(writer.writeDateTime(sheet, row++, 0, c.when, c.withTime));
    // After the loop row is 6, one past the last case. An invalid date is accepted and leaves the
    // cell empty.
    ASSERT_TRUE(writer.writeDateTime(sheet, row, 0, QDateTime(), false));
    ASSERT_TRUE(writer.writeNumber(sheet, row, 1, 7)); // the plain number format stays general
    ASSERT_TRUE(writer.save(path));

    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    book.select(0);
    // Starts again so that the reading loop also ends at 6, the row that the checks after it rely
    // on.
    row = 0;
    for (const Case &c : cases) {
        const CellValue value = book.cell(row++, 0);
        const QString expected = QString::fromUtf8(c.readBack);
        if (expected.startsWith(QLatin1String("text:"))) {
            // Drops the five characters of "text:" to leave the text itself.
            EXPECT_EQ(Text(value), expected.mid(5));
        } else {
            const DateCell *date = std::get_if<DateCell>(&value);
            // Fatal, because the next line dereferences the pointer.
            ASSERT_NE(date, nullptr) << c.readBack;
            EXPECT_EQ(date->text, expected);
        }
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(book.cell(row, 0)));
    EXPECT_DOUBLE_EQ(Number(book.cell(row, 1)), 7);
}

// addSheet returns the index of the new sheet, counted from 0, and may change the name it is
// given. sheetName() tells what it became.
TEST(XlsWriter, SeveralSheetsWithValidUniqueNames)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("sheets.xls"));
    core::XlsWriter writer;
    EXPECT_EQ(writer.addSheet(QStringLiteral("第1页")), 0);
    EXPECT_EQ(writer.addSheet(QStringLiteral("a/b:c*d?[e]\\")), 1);
    EXPECT_EQ(writer.addSheet(QStringLiteral("第1页")), 2);
    EXPECT_EQ(writer.addSheet(QString(QLatin1Char('x')).repeated(40)), 3);
    // Forbidden characters are replaced one for one: "?[" gives two underscores, and so does "]\".
    EXPECT_EQ(writer.sheetName(1), QStringLiteral("a_b_c_d__e__"));
    // The name was taken by sheet 0, so a number is added to keep the names unique.
    EXPECT_EQ(writer.sheetName(2), QStringLiteral("第1页(2)"));
    // 40 characters went in; 31 is the longest sheet name Excel allows.
    EXPECT_EQ(writer.sheetName(3).size(), 31);
    core::XlsWriter other;
    // Apostrophes at either end of a name are replaced as well.
    other.addSheet(QStringLiteral("'quoted'"));
    EXPECT_EQ(other.sheetName(0), QStringLiteral("_quoted_"));
    // The sheets differ in both place and content, so mixed-up sheets would be noticed: sheet 3
    // has its text at row 3, column 3 and 31.5 at row 4, column 0.
    for (int s = 0; s < 4; ++s) {
        ASSERT_TRUE(writer.writeText(s, s, s, QStringLiteral("页%1").arg(s)));
        ASSERT_TRUE(writer.writeNumber(s, s + 1, 0, s * 10.5));
    }
    ASSERT_TRUE(writer.save(path));

    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    ASSERT_EQ(book.info(FREEXL_BIFF_SHEET_COUNT), 4u);
    for (unsigned short s = 0; s < 4; ++s) {
        EXPECT_EQ(book.sheetName(s), writer.sheetName(s));
        book.select(s);
        EXPECT_EQ(Text(book.cell(s, s)), QStringLiteral("页%1").arg(s));
        EXPECT_DOUBLE_EQ(Number(book.cell(s + 1u, 0)), s * 10.5);
    }
}

TEST(XlsWriter, LimitsAndOverwrites)
{
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("限制"));
    // Indexes start at 0, so the maximum itself is the first row that is refused, and the same
    // holds for columns. A negative row and an unknown sheet are refused too.
    EXPECT_FALSE(writer.writeText(sheet, core::XlsWriter::kMaxRows, 0, QStringLiteral("x")));
    EXPECT_FALSE(writer.writeText(sheet, 0, core::XlsWriter::kMaxColumns, QStringLiteral("x")));
    EXPECT_FALSE(writer.writeNumber(sheet, -1, 0, 1));
    EXPECT_FALSE(writer.writeNumber(sheet + 1, 0, 0, 1));
    // The last valid cell, row 65535 and column 255. It alone stretches the dimensions checked
    // below to 65536 by 256.
    EXPECT_TRUE(
        writer.writeNumber(sheet, core::XlsWriter::kMaxRows - 1, core::XlsWriter::kMaxColumns - 1, 7));
    EXPECT_TRUE(writer.writeText(sheet, 0, 0, QStringLiteral("先写")));
    EXPECT_TRUE(writer.writeNumber(sheet, 0, 0, 42)); // the last write wins
    // The overwrite in the other direction, number to text, so that neither kind of cell is
    // favoured over the later write.
    EXPECT_TRUE(writer.writeNumber(sheet, 0, 1, 1));
    EXPECT_TRUE(writer.writeText(sheet, 0, 1, QStringLiteral("后写")));
    // NaN is accepted but cannot be kept as a number; the cell reads back empty.
    EXPECT_TRUE(writer.writeNumber(sheet, 0, 2, std::numeric_limits<double>::quiet_NaN()));
    // The longest text FreeXL reads back: one that fits two records.
    const QString longText = QStringLiteral("长").repeated(8000);
    // 8000 two-byte characters make 16000 bytes: more than the 8224 that one BIFF8 record can
    // hold, less than the 16448 of two.
    EXPECT_TRUE(writer.writeText(sheet, 1, 0, longText));

    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.xls"));
    ASSERT_TRUE(writer.save(path));
    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    book.select(0);
    EXPECT_EQ(book.dimensions(), std::make_pair(65536u, static_cast<unsigned short>(256)));
    EXPECT_DOUBLE_EQ(Number(book.cell(0, 0)), 42);
    EXPECT_EQ(Text(book.cell(0, 1)), QStringLiteral("后写"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(book.cell(0, 2)));
    EXPECT_EQ(Text(book.cell(1, 0)), longText);
    EXPECT_DOUBLE_EQ(Number(book.cell(65535, 255)), 7);
}

TEST(XlsWriter, TextsAreCutAtTheCellLimit)
{
    // FreeXL cannot read texts this long, so the string table is checked in
    // the bytes: the text's header holds 32767 two-byte characters.
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("长文本"));
    // Too long a text is not refused: the call succeeds and the text is shortened to 32767
    // characters.
    ASSERT_TRUE(writer.writeText(sheet, 0, 0, QStringLiteral("长").repeated(40000)));
    const QByteArray bytes = writer.toBytes();
    // The length comes first, low byte first: FF 7F is 0x7FFF, or 32767. The 01 marks two-byte
    // characters, and 7F 95 is U+957F, the character itself.
    const QByteArray cut = QByteArray("\xFF\x7F\x01\x7F\x95", 5);   // 32767 characters of 长
    // The same header with the uncut length, 0x9C40, which must not appear anywhere.
    const QByteArray whole = QByteArray("\x40\x9C\x01\x7F\x95", 5); // 40000
    EXPECT_TRUE(bytes.contains(cut));
    EXPECT_FALSE(bytes.contains(whole));
}

TEST(XlsWriter, SharedStringsAcrossContinueRecords)
{
    // Enough texts, some long, to spread the string table over many records
    // and split texts between them, in one-byte and two-byte forms.
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("字符串"));
    QStringList expected;
    // Odd rows get Chinese texts and even rows ASCII ones. Multiples of 97 get 5000 extra
    // characters, the others 0 to 12: row 97 holds 7 + 5000 two-byte characters, 10014 bytes,
    // which no single record can take.
    for (int i = 0; i < 3000; ++i) {
        QString text = i % 2 ? QStringLiteral("客户名称%1-").arg(i) : QStringLiteral("customer %1 ").arg(i);
        text += (i % 2 ? QStringLiteral("汉") : QStringLiteral("x")).repeated(i % 97 == 0 ? 5000 : i % 13);
        expected.append(text);
        ASSERT_TRUE(writer.writeText(sheet, i, 0, text));
        ASSERT_TRUE(writer.writeNumber(sheet, i, 1, i + 0.25));
    }
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xls"));
    ASSERT_TRUE(writer.save(path));
    // The import checks the records before FreeXL reads them: these pass.
    QString reason;
    EXPECT_TRUE(core::CheckWorkbookRecords(testsupport::TempDir::read(path), &reason))
        << reason.toStdString();
    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    // The row number inside each text makes all 3000 different, so none are merged.
    EXPECT_EQ(book.info(FREEXL_BIFF_STRING_COUNT), 3000u);
    book.select(0);
    for (int i = 0; i < 3000; ++i) {
        // Stops at the first bad row and names it; one slip in the table could otherwise report
        // thousands of rows.
        ASSERT_EQ(Text(book.cell(static_cast<unsigned>(i), 0)), expected[i]) << i;
        ASSERT_DOUBLE_EQ(Number(book.cell(static_cast<unsigned>(i), 1)), i + 0.25) << i;
    }
}

TEST(XlsWriter, LargeWorkbookNeedsMoreThanTheHeadersFatList)
{
    // 65536 rows of 8 numbers make a stream of over 9 MB: more FAT sectors
    // than the header lists, so the compound file needs DIFAT sectors.
    core::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("大表"));
    for (int r = 0; r < core::XlsWriter::kMaxRows; ++r)
        for (int c = 0; c < 8; ++c)
            writer.writeNumber(sheet, r, c, r * 8 + c);
    const QByteArray bytes = writer.toBytes();
    // The header lists 109 FAT sectors, each with 128 entries for sectors of 512 bytes, which
    // covers 7143424 bytes. Without this check a more compact output could stop testing the DIFAT
    // unnoticed.
    ASSERT_GT(bytes.size(), 109 * 128 * 512);
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xls"));
    ASSERT_TRUE(writer.save(path));
    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    book.select(0);
    EXPECT_EQ(book.dimensions(), std::make_pair(65536u, static_cast<unsigned short>(8)));
    // Samples the first and last column of four rows, including the very last row, where a broken
    // sector chain would show.
    for (unsigned r : {0u, 1u, 40000u, 65535u})
        for (unsigned short c : {0, 7})
            EXPECT_DOUBLE_EQ(Number(book.cell(r, c)), r * 8.0 + c) << r << "," << c;
}

TEST(XlsWriter, EmptyWorkbookStillOpens)
{
    // addSheet is not called, yet the saved file has to hold one sheet.
    core::XlsWriter writer;
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xls"));
    ASSERT_TRUE(writer.save(path));
    ReadBack book(path);
    ASSERT_TRUE(book.ok());
    EXPECT_EQ(book.info(FREEXL_BIFF_SHEET_COUNT), 1u);
}

TEST(XlsWriter, SaveReportsAFolderThatDoesNotExist)
{
    core::XlsWriter writer;
    writer.addSheet(QStringLiteral("a"));
    testsupport::TempDir dir;
    QString error;
    // save() does not create the missing folders: it returns false and puts the reason in the
    // optional error argument.
    EXPECT_FALSE(writer.save(dir.filePath(QStringLiteral("missing/folder/x.xls")), &error));
    EXPECT_FALSE(error.isEmpty());
}
