/*
 * Exercises the reading and writing of table data kept as a JSON document, bare or wrapped in
 * base64, with MemTable as the table on both sides. LoadDataSetDocument is given the JSON bytes
 * and LoadDataSetPayload the base64 text. In the other direction DataSetPayloadWriter takes begin,
 * then addRow for each row, then finishDocument for JSON or finish for base64. The tests hold the
 * loaders to three outcomes: content with no data succeeds and leaves the table untouched, a good
 * document fills it, and a bad one closes it and reports a code and message. Input comes from
 * fixture files or from small builders that paste JSON together, and many tests write a loaded
 * table back and compare bytes.
 */
#include "core/DataSetPayload.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using core::DataSetPayloadWriter;
using core::DataType;
using core::FieldDef;
using core::FieldKind;
using core::LoadDataSetDocument;
using core::LoadDataSetPayload;
using core::MemTable;
using core::PayloadError;

namespace
{

QByteArray Fixture(const char *name)
{
    // The directory macro has to expand to a string literal, because it is joined to "/payload/"
    // at compile time inside QStringLiteral.
    QFile f(QStringLiteral(RECEIPT_TEST_DATA_DIR "/payload/") + QLatin1StringView(name));
    // ADD_FAILURE marks the test as failed without leaving the function, which a fatal assertion
    // could not do here because the function returns a value. The read below then yields an empty
    // array, so a missing fixture shows up as this message followed by failures in the caller.
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return f.readAll();
}

// A version-16 document of one table "T" with the given column and row items.
QByteArray Doc(const QByteArray &columns, const QByteArray &rows, int version = 16)
{
    // The key that holds the rows depends on the version: 10 and later use RowList, 9 and earlier
    // TableRowList. Doc(cols, rows, 9) therefore produces a version 9 document with the older key.
    const QByteArray rowList = version >= 10 ? "RowList" : "TableRowList";
    // Columns and rows are pasted in as they are, so a caller with several items must put the
    // commas between them. An empty string gives an empty list.
    return R"({"FDBS":{"Version":)" + QByteArray::number(version) +
           R"(,"Manager":{"TableList":[{"class":"Table","Name":"T","TabID":0,"ColumnList":[)" + columns +
           R"(],"ConstraintList":[],"ViewList":[],")" + rowList + R"(":[)" + rows +
           R"(]}],"RelationList":[]}}})";
}

// The extra text goes straight after the type, before the closing brace, so it must begin with a
// comma. Passing ,"Size":4 for a ByteString column "s" gives
// {"class":"Column","Name":"s","DataType":"ByteString","Size":4}.
QByteArray Col(const char *name, const char *type, const QByteArray &extra = {})
{
    return R"({"class":"Column","Name":")" + QByteArray(name) + R"(","DataType":")" + type + "\"" + extra +
           "}";
}

// An open table with one column and one row, to show that a load replaced or closed it.
void FillWithSomething(MemTable &t)
{
    // The column has to exist before a row can be appended, and post ends the edit that append
    // began. The result is one row holding 1.
    t.create({FieldDef{QStringLiteral("old"), FieldKind::Int32}});
    t.append();
    t.setValue(0, 1);
    t.post();
}

} // namespace

TEST(DataSetPayload, EmptyContentLoadsNothingAndLeavesTheTableAlone)
{
    // None of the three inputs carries a base64 digit: nothing at all, line breaks alone, and a
    // lone padding character. Each counts as empty content, which is a success and not an error,
    // so the code stays 0.
    for (const QByteArray &content : {QByteArray(), QByteArray("\r\n\r\n"), QByteArray("=\n")}) {
        MemTable closed;
        PayloadError e;
        EXPECT_TRUE(LoadDataSetPayload(content, closed, &e));
        EXPECT_FALSE(closed.isOpen());
        EXPECT_EQ(e.code, 0);

        MemTable open;
        // The same content is loaded over a table that holds a row. An empty load must not act as
        // "load zero rows": the row is still there afterwards, whereas a failed load would have
        // closed the table.
        FillWithSomething(open);
        EXPECT_TRUE(LoadDataSetPayload(content, open, &e));
        EXPECT_TRUE(open.isOpen());
        EXPECT_EQ(open.rowCount(), 1);
    }
}

TEST(DataSetPayload, GoldenDocumentLoads)
{
    const QByteArray doc = Fixture("two_columns.json");
    MemTable t;
    // Fixtures are stored as plain JSON, so the text is encoded first to go through the base64
    // entry point.
    ASSERT_TRUE(LoadDataSetPayload(doc.toBase64(), t));
    ASSERT_TRUE(t.isOpen());
    ASSERT_EQ(t.fieldCount(), 2);
    EXPECT_EQ(t.field(0).name, QStringLiteral("billcode"));
    EXPECT_EQ(t.field(0).kind, FieldKind::WideText);
    EXPECT_EQ(t.field(0).size, 50);
    EXPECT_EQ(t.field(1).kind, FieldKind::LongDecimal);
    EXPECT_EQ(t.field(1).precision, 18);
    EXPECT_EQ(t.field(1).scale, 2);
    ASSERT_EQ(t.rowCount(), 1);
    // A load leaves the cursor on the first row, and rows without a change mark do not count as
    // edits, so hasChanges stays false.
    EXPECT_EQ(t.currentRow(), 0);
    EXPECT_EQ(t.value(0, 0).toString(), QStringLiteral("A001"));
    EXPECT_DOUBLE_EQ(t.value(0, 1).toDouble(), 12.5);
    EXPECT_FALSE(t.hasChanges());
    // The table was created without a name and takes the one in the document. A table that already
    // has a name keeps its own, as TableChosenByNameOrFirstNotNested shows.
    EXPECT_EQ(t.tableName(), QStringLiteral("T"));
}

TEST(DataSetPayload, WriterEmitsTheKeysInOrder)
{
    DataSetPayloadWriter w(QStringLiteral("T"));
    // The values after the kind are size, precision and scale, in that order. The text column gets
    // size 50, while the decimal below passes 0 for the size to reach precision 18 and scale 2.
    FieldDef code{QStringLiteral("billcode"), FieldKind::WideText, 50};
    code.attributes = core::FieldAttr::AllowNull;
    FieldDef amt{QStringLiteral("amt"), FieldKind::LongDecimal, 0, 18, 2};
    amt.attributes = core::FieldAttr::AllowNull;
    w.begin({code, amt});
    w.addRow({QStringLiteral("A001"), QStringLiteral("12.50")});
    // The comparison is byte for byte, so key order, spacing and number format all count. Adding
    // or moving a key in the writer's output breaks this test even if the reader would still
    // accept the document.
    EXPECT_EQ(w.finishDocument(), Fixture("two_columns.json"));

    // A loaded table writes back the same bytes.
    MemTable t;
    ASSERT_TRUE(LoadDataSetDocument(Fixture("two_columns.json"), t));
    EXPECT_EQ(DataSetPayloadWriter::WriteDocument(t), Fixture("two_columns.json"));
}

TEST(DataSetPayload, LineBreaksInBase64AreSkipped)
{
    const QByteArray b64 = Fixture("two_columns.json").toBase64();
    QByteArray broken;
    // Breaks the text every 76 characters. As 76 is a multiple of 4, these breaks fall between
    // groups of four digits; the literals further down cover breaks inside a group.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        broken += b64.mid(i, 76) + "\r\n";
    EXPECT_EQ(core::DecodePayloadBase64(broken), core::DecodePayloadBase64(b64));
    EXPECT_EQ(core::DecodePayloadBase64(broken), Fixture("two_columns.json"));
    EXPECT_EQ(core::DecodePayloadBase64("QUJD"), QByteArray("ABC"));
    // A line feed, a tab and a space cut through the groups QUJD and RA==, which stand for "ABC"
    // and "D". The decoder has to carry a half-read group across the gap.
    EXPECT_EQ(core::DecodePayloadBase64("QU\nJ\tD RA=="), QByteArray("ABCD"));
    // Here the break separates the two padding characters, so the first one must not be taken as
    // the end of a complete group.
    EXPECT_EQ(core::DecodePayloadBase64("QQ=\r\n="), QByteArray("A"));
}

TEST(DataSetPayload, ByteOrderMarkIsSkipped)
{
    MemTable t;
    ASSERT_TRUE(LoadDataSetDocument(QByteArray(QByteArray("\xEF\xBB\xBF") + Fixture("two_columns.json")), t));
    EXPECT_EQ(t.rowCount(), 1);
}

TEST(DataSetPayload, PrettyDocumentWithRegistryJournalLoads)
{
    MemTable t;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetDocument(Fixture("pretty_registry.json"), t, &e)) << qPrintable(e.message);
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.value(0, 1).toString(), QStringLiteral("个"));
    EXPECT_EQ(t.value(1, 1).toString(), QStringLiteral("箱"));
    EXPECT_EQ(t.value(1, 0).toInt(), 2);
}

TEST(DataSetPayload, OlderVersionNineDocument)
{
    MemTable t;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetDocument(Fixture("version9.json"), t, &e)) << qPrintable(e.message);
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.value(0, 0).toInt(), 7);
    EXPECT_EQ(t.value(0, 1).toDateTime(), QDateTime(QDate(2023, 9, 1), QTime(14, 30)));
    EXPECT_TRUE(t.isNull(0, 2)); // no parent-row pass before version 15
    EXPECT_EQ(t.value(0, 3).toString(), QStringLiteral("m"));
}

TEST(DataSetPayload, VersionDifferences)
{
    struct Case {
        const char *what;
        QByteArray doc;
        bool ok;
    };
    const QByteArray cols = Col("a", "Int32");
    const QByteArray rows = R"({"RowID":0,"Original":{"a":1}})";
    // The given keys are placed first inside the Manager object, before TableList, so each must
    // end with a comma.
    auto manager = [&](int version, const QByteArray &keys) -> QByteArray {
        return R"({"FDBS":{"Version":)" + QByteArray::number(version) + R"(,"Manager":{)" + keys +
               R"("TableList":[{"class":"Table","ColumnList":[)" + cols +
               R"(],"ConstraintList":[],"ViewList":[],"RowList":[)" + rows + R"(]}],"RelationList":[]}}})";
    };
    // A key that a version does not know makes the load fail; it is not skipped. CheckPrecision,
    // for example, loads in a version 14 document and fails in an otherwise equal version 13 one.
    const Case cases[] = {
        {"CheckPrecision from 14", manager(14, R"("CheckPrecision":true,)"), true},
        {"no CheckPrecision before 14", manager(13, R"("CheckPrecision":true,)"), false},
        {"StrsTrim2Len from 7", manager(12, R"("StrsTrim2Len":true,)"), true},
        {"no StrsTrim2Len before 7", manager(6, R"("StrsTrim2Len":true,)"), false},
        {"CheckReadOnly from 6", manager(12, R"("CheckReadOnly":false,)"), true},
        {"no CheckReadOnly before 6", manager(5, R"("CheckReadOnly":false,)"), false},
        {"version 1 OriginName", Doc(Col("a", "Int32", R"(,"OriginName":"x.a")"), rows, 1), true},
        {"version 1 has no OriginColName", Doc(Col("a", "Int32", R"(,"OriginColName":"a")"), rows, 1), false},
        {"RowList before 10", Doc(cols, rows, 9).replace("TableRowList", "RowList"), false},
        {"no Base flag before 7", Doc(Col("a", "Int32", R"(,"Base":true)"), rows, 6), false},
        {"root without FDBS",
         R"({"Version":16,"Manager":{"TableList":[{"class":"Table","ColumnList":[)" + cols +
             R"(],"ConstraintList":[],"ViewList":[],"RowList":[)" + rows + R"(]}],"RelationList":[]}})",
         true},
    };
    for (const Case &c : cases) {
        MemTable t;
        PayloadError e;
        EXPECT_EQ(LoadDataSetDocument(c.doc, t, &e), c.ok) << c.what << ": " << qPrintable(e.message);
        // A document that loads must also deliver its row, so the value 1 is read back. Checking
        // the return value alone would let a table with skipped rows pass.
        if (c.ok) {
            EXPECT_EQ(t.value(0, 0).toInt(), 1) << c.what;
        } else {
            EXPECT_FALSE(t.isOpen()) << c.what;
        }
    }
}

TEST(DataSetPayload, DateTimesOfVersionFifteenAndSixteen)
{
    const QByteArray cols = Col("dt", "DateTime") + "," + Col("t", "Time") + "," + Col("ts", "DateTimeStamp");
    // The three tables take the same columns in three spellings: v15 without milliseconds, v16
    // with a three-digit fraction, and dayOnly with a date that has no time part.
    MemTable v15, v16, dayOnly;
    ASSERT_TRUE(LoadDataSetDocument(
        Doc(cols, R"({"RowID":0,"Original":{"dt":"20230901T143005","t":"083000","ts":"20230901T143005"}})",
            15),
        v15));
    ASSERT_TRUE(LoadDataSetDocument(
        Doc(cols,
            R"({"RowID":0,"Original":{"dt":"20230901T143005.000","t":"083000.000","ts":"20230901T143005.000"}})"),
        v16));
    const QDateTime expected(QDate(2023, 9, 1), QTime(14, 30, 5));
    EXPECT_EQ(v15.value(0, 0).toDateTime(), expected);
    EXPECT_EQ(v16.value(0, 0).toDateTime(), expected);
    EXPECT_EQ(v15.value(0, 1).toTime(), QTime(8, 30));
    EXPECT_EQ(v16.value(0, 2).toDateTime(), expected);

    ASSERT_TRUE(LoadDataSetDocument(
        Doc(cols, R"({"RowID":0,"Original":{"dt":"20230901","t":"-010203.040"}})"), dayOnly));
    EXPECT_EQ(dayOnly.value(0, 0).toDateTime(), QDateTime(QDate(2023, 9, 1), QTime(0, 0)));
    // The text -010203.040 means minus 1 h 2 min 3.040 s. That is 3600 + 120 + 3 = 3723 seconds,
    // or 3723040 milliseconds with the fraction, negated. QTime covers only 0:00 to 23:59:59.999,
    // so such a value cannot be handed out as one.
    EXPECT_EQ(dayOnly.value(0, 1).toLongLong(), -(3723 * 1000 + 40)); // a negative time stays milliseconds

    // Milliseconds survive a write and a read.
    MemTable ms;
    // One millisecond before the new year is a strict probe: rounding to the second anywhere on
    // the way would change the time, the day and the year together.
    ASSERT_TRUE(LoadDataSetDocument(Doc(cols, R"({"RowID":0,"Original":{"dt":"20231231T235959.999"}})"), ms));
    EXPECT_EQ(ms.value(0, 0).toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)));
    EXPECT_TRUE(DataSetPayloadWriter::WriteDocument(ms).contains(R"("dt":"20231231T235959.999")"));
}

TEST(DataSetPayload, NullAndMissingAreBothNull)
{
    const QByteArray cols = Col("a", "Int32") + "," + Col("b", "WideString") + "," + Col("c", "Double");
    MemTable t;
    // Row 0 has a = 1, an explicit null for b and no key for c. Row 1 has no key for a, an empty
    // text for b and 0 for c. Both kinds of absence read as null, while the empty text and the
    // zero are real values.
    ASSERT_TRUE(LoadDataSetDocument(
        Doc(cols, R"({"RowID":0,"Original":{"a":1,"b":null}},{"RowID":1,"Original":{"b":"","c":0}})"), t));
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_FALSE(t.isNull(0, 0));
    EXPECT_TRUE(t.isNull(0, 1));
    EXPECT_TRUE(t.isNull(0, 2));
    EXPECT_TRUE(t.isNull(1, 0));
    EXPECT_FALSE(t.isNull(1, 1)); // an empty text is a value
    // QString treats a null string and an empty one as equal, so this comparison would pass for a
    // null field too. The isNull check before it is what tells the two apart.
    EXPECT_EQ(t.value(1, 1).toString(), QString());
    EXPECT_FALSE(t.isNull(1, 2));
}

TEST(DataSetPayload, OnlyTheLiteralTrueIsTrue)
{
    MemTable t;
    ASSERT_TRUE(LoadDataSetDocument(Doc(Col("f", "Boolean"), R"({"RowID":0,"Original":{"f":true}},)"
                                                             R"({"RowID":1,"Original":{"f":false}},)"
                                                             R"({"RowID":2,"Original":{"f":1}},)"
                                                             R"({"RowID":3,"Original":{"f":"true"}},)"
                                                             R"({"RowID":4,"Original":{"f":null}})"),
                                    t));
    ASSERT_EQ(t.rowCount(), 5);
    EXPECT_EQ(t.value(0, 0), QVariant(true));
    // The number 1 and the text "true" in the next rows give false like the literal false does,
    // and they do not fail the load. A misspelt literal such as ture is different: it is a syntax
    // error and closes the table.
    EXPECT_EQ(t.value(1, 0), QVariant(false));
    EXPECT_EQ(t.value(2, 0), QVariant(false));
    EXPECT_EQ(t.value(3, 0), QVariant(false));
    EXPECT_TRUE(t.isNull(4, 0));
}

TEST(DataSetPayload, KeysMatchWithoutRegardToCase)
{
    // Case is varied in the structural keys, in the class names, in the type name "widestring" and
    // in the column keys of the row, where BILLCODE has to find the column billcode. The second
    // column shows that a name outside ASCII is matched as well.
    const QByteArray doc =
        R"({"fdbs":{"VERSION":16,"manager":{"tablelist":[{"CLASS":"table","NAME":"T","COLUMNLIST":[)"
        R"({"Class":"COLUMN","name":"billcode","datatype":"widestring"},{"class":"Column","Name":"名称","DataType":"WideString"}],)"
        R"("constraintlist":[],"VIEWLIST":[],"ROWLIST":[{"ROWID":0,"ORIGINAL":{"BILLCODE":"x","名称":"y"}}]}],"relationlist":[]}}})";
    MemTable t;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetDocument(doc, t, &e)) << qPrintable(e.message);
    EXPECT_EQ(t.field(0).kind, FieldKind::WideText);
    EXPECT_EQ(t.value(0, 0).toString(), QStringLiteral("x"));
    EXPECT_EQ(t.value(0, 1).toString(), QStringLiteral("y"));
    // The lookup on the loaded table ignores case too, by a spelling used nowhere in the document.
    EXPECT_EQ(t.fieldIndex(u"BillCode"), 0);
}

TEST(DataSetPayload, BlobsInUpperAndLowerCaseHex)
{
    // Large objects (byte strings too) stand after the other columns of a row.
    const QByteArray cols =
        Col("s", "ByteString", R"(,"Size":4)") + "," + Col("b", "Blob") + "," + Col("n", "Int32");
    MemTable t;
    PayloadError e;
    // The columns are declared as s, b, n, yet the row gives n first and then s and b. The values
    // must land in the columns they name, not in the order in which they arrive.
    ASSERT_TRUE(LoadDataSetDocument(Doc(cols, R"({"RowID":0,"Original":{"n":1,"s":"00ff","b":"DEADBEEF"}},)"
                                              R"({"RowID":1,"Original":{"n":2,"s":"00FF","b":"deadbeef"}})"),
                                    t, &e))
        << qPrintable(e.message);
    const QByteArray expected = QByteArray::fromHex("DEADBEEF");
    EXPECT_EQ(t.value(0, 1).toByteArray(), expected);
    EXPECT_EQ(t.value(1, 1).toByteArray(), expected);
    EXPECT_EQ(t.value(0, 0).toByteArray(), QByteArray::fromHex("00FF"));
    EXPECT_EQ(t.value(1, 0).toByteArray(), QByteArray::fromHex("00FF"));
    EXPECT_EQ(t.field(0).kind, FieldKind::VarBytes);
    EXPECT_EQ(t.field(1).kind, FieldKind::Blob);
    // Written back in upper case, in the same order.
    EXPECT_TRUE(DataSetPayloadWriter::WriteDocument(t).contains(R"({"n":1,"s":"00FF","b":"DEADBEEF"})"));
}

TEST(DataSetPayload, EscapesAndCharactersRoundTrip)
{
    // The NUL is added as a QChar so that it stands in the middle of the text with "z" behind it.
    // Code that took it for a terminator would lose the "z".
    const QString text = QStringLiteral("a\"b\\c/d\te\n中\x01") + QChar(0) + QStringLiteral("z");
    DataSetPayloadWriter w;
    w.begin({FieldDef{QStringLiteral("t"), FieldKind::WideText, 100}});
    w.addRow({text});
    const QByteArray doc = w.finishDocument();
    EXPECT_TRUE(doc.contains(R"("t":"a\"b\\c\/d\te\n)"
                             "\xE4\xB8\xAD"
                             R"(\u0001\u0000z")"))
        << doc.constData();
    MemTable t;
    ASSERT_TRUE(LoadDataSetDocument(doc, t));
    EXPECT_EQ(t.value(0, 0).toString(), text);

    // The reader also takes lower-case \u digits and the short escapes \b \f \r.
    MemTable esc;
    // The raw literal passes the backslashes on unchanged, so it is the reader that decodes them
    // and not the compiler.
    ASSERT_TRUE(LoadDataSetDocument(
        Doc(Col("t", "WideString"), R"({"RowID":0,"Original":{"t":"\u4e2d\b\f\r"}})"), esc));
    EXPECT_EQ(esc.value(0, 0).toString(), QStringLiteral("中\b\f\r"));
}

// Texts are read a word at a time between the characters that need a look:
// each of them, at every place within a word, reads as itself.
TEST(DataSetPayload, EveryCharacterReadsWhereverItStandsInAText)
{
    // Pairs the bytes as they stand between the quotes in the JSON with the text that must come
    // out.
    struct Special
    {
        QByteArray written;
        QString read;
    };
    // The list covers escapes of two and six characters, UTF-8 sequences of two, three and four
    // bytes, and 0x7F, the highest ASCII code, which needs no escape and reads as itself.
    const std::vector<Special> specials = {
        {R"(\")", QStringLiteral("\"")},       {R"(\\)", QStringLiteral("\\")},
        {R"(\/)", QStringLiteral("/")},        {R"(\n)", QStringLiteral("\n")},
        {R"(\u4e2d)", QStringLiteral("中")},    {"\xC3\xA9", QStringLiteral("é")},
        {"\xE4\xB8\xAD", QStringLiteral("中")}, {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"\x7F", QString(QChar(0x7F))},
    };
    // The length is 36 so that the longest cut fits: at place 16 the 19 characters after the
    // special one end at index 35. Every text therefore has a full tail behind its special
    // character.
    const QByteArray ascii = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray rows;
    std::vector<QString> expected;
    for (const Special &special : specials) {
        // Seventeen places move the special character through offsets 0 to 16 from the start of
        // the text, which passes every offset of an eight-byte word at least twice.
        for (int place = 0; place < 17; ++place) {
            const QByteArray before = ascii.left(place), after = ascii.mid(place, 19);
            if (!rows.isEmpty())
                rows += ',';
            // RowID is taken from the size of expected before the new entry is added, so row i of
            // the table belongs to expected[i]. With 9 specials at 17 places that makes 153 rows.
            rows += R"({"RowID":)" + QByteArray::number(int(expected.size())) + R"(,"Original":{"t":")" + before +
                    special.written + after + R"("}})";
            expected.push_back(QString::fromLatin1(before) + special.read + QString::fromLatin1(after));
        }
    }
    MemTable t;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetDocument(Doc(Col("t", "WideString"), rows), t, &e)) << qPrintable(e.message);
    ASSERT_EQ(t.rowCount(), int(expected.size()));
    for (int row = 0; row < t.rowCount(); ++row)
        EXPECT_EQ(t.value(row, 0).toString(), expected[size_t(row)]) << row;

    // A text that never ends fails wherever its last word stops.
    for (int length = 0; length < 17; ++length) {
        MemTable cut;
        // The document stops inside the table name after 0 to 16 characters. With no closing quote
        // the reader must notice the end of the input at each length and report failure.
        const QByteArray doc = R"({"FDBS":{"Version":16,"Manager":{"TableList":[{"Name":")" + ascii.left(length);
        EXPECT_FALSE(LoadDataSetDocument(doc, cut)) << length;
    }
}

TEST(DataSetPayload, CharactersOutsideTheBasicPlane)
{
    // This is U+1F600. Less 0x10000 it is 0xF600, whose upper ten bits are 0x3D and lower ten
    // 0x200, so its surrogate halves are D83D and DE00. Those are the values in the escapes, and
    // ED A0 BD and ED B8 80 are the same halves written as three bytes each.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Standard four-byte UTF-8, the surrogate halves as three-byte sequences, and \u escapes.
    const QByteArray rows = "{\"RowID\":0,\"Original\":{\"t\":\"x\xF0\x9F\x98\x80\"}},"
                            "{\"RowID\":1,\"Original\":{\"t\":\"x\xED\xA0\xBD\xED\xB8\x80\"}},"
                            "{\"RowID\":2,\"Original\":{\"t\":\"x\\uD83D\\uDE00\"}}";
    MemTable t;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetDocument(Doc(Col("t", "WideString"), rows), t, &e)) << qPrintable(e.message);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(t.value(row, 0).toString(), QStringLiteral("x") + emoji) << row;
    // Written as escapes of the two halves: plain ASCII, readable by any reader.
    EXPECT_TRUE(DataSetPayloadWriter::WriteDocument(t).contains(R"("t":"x\uD83D\uDE00")"));
}

TEST(DataSetPayload, ColumnsWithoutRowsOpenEmpty)
{
    MemTable t;
    // An empty row list is a valid document: the table opens with its columns, the current row is
    // -1 and eof holds at once. This differs from empty content, which opens nothing.
    ASSERT_TRUE(LoadDataSetDocument(Doc(Col("a", "Int32"), ""), t));
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(t.fieldCount(), 1);
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(t.currentRow(), -1);
    EXPECT_TRUE(t.eof());
}

TEST(DataSetPayload, FailuresLeaveTheTableClosed)
{
    // An empty message means the exact text is not compared; the code and the prefix of the
    // message are still checked.
    struct Case {
        const char *what;
        QByteArray doc;
        QString message;
    };
    const QByteArray cols = Col("a", "Int32") + "," + Col("t", "WideString") + "," + Col("f", "Boolean");
    auto row = [&](const QByteArray &original) -> QByteArray {
        return Doc(cols, R"({"RowID":0,"Original":{)" + original + "}}");
    };
    // Builds the expected syntax error from the place of the fault: the zero-based byte offset of
    // the first match of needle, plus delta. The needle must not occur earlier in the document.
    // For "[1]" with the needle "[" the position is 0.
    auto at = [](const QByteArray &doc, const QByteArray &needle, int delta = 0) {
        return QStringLiteral("[FireDAC][Stan]-719. Invalid JSON storage format. Position [%1]")
            .arg(doc.indexOf(needle) + delta);
    };
    const QByteArray badEscape = row(R"("t":"a\qb")");
    // E4 announces a three-byte character, but 0x41, the letter A, follows where a continuation
    // byte belongs. The reported position is that of the A and not of the lead byte.
    const QByteArray badUtf8 = row("\"t\":\"a\xE4\x41\x42\"");
    // The first letter of ture still fits true and the second does not, so the position lies one
    // past the start. The malformed number below is reported at its first character.
    const QByteArray badLiteral = row(R"("f":ture)");
    const QByteArray badNumber = row(R"("a":1.2.3)");
    const QByteArray badKind = Doc(Col("a", "Int32", R"(,"Size":"10")"), "");
    // Month 13 has the right number of digits but is no date. The position is that of the first
    // digit, inside the quotes, while a wrong type name or a text in place of an integer is
    // reported at its opening quote.
    const QByteArray badDate = Doc(Col("d", "Date"), R"({"RowID":0,"Original":{"d":"20231301"}})");
    const QByteArray badHex = Doc(Col("b", "Blob"), R"({"RowID":0,"Original":{"b":"0G"}})");
    // The input ends right behind "abc", so the expected position, three past the "a", equals the
    // length of the document.
    const QByteArray unclosed = R"({"FDBS":{"Version":16,"Manager":{"Name":"abc)";
    // The cases fall under three codes: 719 with a position for text or values that cannot be
    // parsed, 712 naming the object that could not be read, and 715 for a class name that is not
    // registered. Keys of a row must follow the column order, so giving t before a ends as an
    // unknown key and not as a reordered row.
    const Case cases[] = {
        {"not an object", "[1]", at("[1]", "[")},
        {"character beginning no token", row(R"("a":@)"), at(row(R"("a":@)"), "@")},
        {"bad escape", badEscape, at(badEscape, "\\q", 1)},
        {"continuation byte", badUtf8, at(badUtf8, "\x41")},
        {"misspelt literal", badLiteral, at(badLiteral, "ture", 1)},
        {"number that is none", badNumber, at(badNumber, "1.2.3")},
        {"integer key holding a string", badKind, at(badKind, "\"10\"")},
        {"impossible date", badDate, at(badDate, "20231301")},
        {"bad hex digit", badHex, at(badHex, "0G", 1)},
        {"unclosed string", unclosed, at(unclosed, "abc", 3)},
        {"unknown column key", Doc(Col("a", "Int32", R"(,"Colour":"red")"), ""),
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [<unknown>] object")},
        {"unknown key in a value object", row(R"("zz":1)"),
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [<unknown>] object")},
        {"keys out of order", row(R"("t":"x","a":1)"),
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [<unknown>] object")},
        {"no Manager", R"({"FDBS":{"Version":16,"Boss":{}}})",
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [Manager] object")},
        {"no RowList", Doc(cols, "").replace("\"RowList\"", "\"Rows\""),
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [RowList] object")},
        {"column under the tables", Doc(cols, "").replace(R"("class":"Table")", R"("class":"Column")"),
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [Table] object")},
        {"unregistered class", Doc(cols, "").replace(R"("class":"Table")", R"("class":"Sheet")"),
         QStringLiteral("[FireDAC][Stan]-715. Class [Sheet] is not registered")},
        {"no table at all", R"({"FDBS":{"Manager":{"TableList":[],"RelationList":[]}}})",
         QStringLiteral("[FireDAC][Stan]-712. Cannot read [Table] object")},
        {"unknown type name", Doc(Col("a", "Int33"), ""), at(Doc(Col("a", "Int33"), ""), "\"Int33\"")},
        {"truncated document", Fixture("two_columns.json").left(200), QString()},
    };
    for (const Case &c : cases) {
        MemTable t;
        // The table starts open with a row. An empty one would pass the checks for closed, no
        // fields and no rows even if the loader never touched it.
        FillWithSomething(t);
        PayloadError e;
        EXPECT_FALSE(LoadDataSetDocument(c.doc, t, &e)) << c.what;
        EXPECT_FALSE(t.isOpen()) << c.what;
        EXPECT_EQ(t.fieldCount(), 0) << c.what;
        EXPECT_EQ(t.rowCount(), 0) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(e.message, c.message) << c.what;
        }
        EXPECT_TRUE(e.code == 719 || e.code == 712 || e.code == 715) << c.what;
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("[FireDAC][Stan]-") + QString::number(e.code) + "."))
            << c.what;
    }

    // The QString overload carries the same text.
    MemTable t;
    QString text;
    EXPECT_FALSE(LoadDataSetPayload(QByteArray("[1]").toBase64(), t, &text));
    EXPECT_EQ(text, QStringLiteral("[FireDAC][Stan]-719. Invalid JSON storage format. Position [0]"));
}

TEST(DataSetPayload, TableChosenByNameOrFirstNotNested)
{
    // Marker %1 appears twice, as the table name and as the text of its only row, so the loaded
    // value tells which table was chosen. Marker %2 takes the optional Nested key.
    const QByteArray table =
        R"({"class":"Table","Name":"%1"%2,"ColumnList":[{"class":"Column","Name":"n","DataType":"WideString"}],)"
        R"("ConstraintList":[],"ViewList":[],"RowList":[{"RowID":0,"Original":{"n":"%1"}}]})";
    auto doc = [&](const QList<QByteArray> &tables) -> QByteArray {
        return R"({"FDBS":{"Version":16,"Manager":{"TableList":[)" + tables.join(',') +
               R"(],"RelationList":[]}}})";
    };
    auto t = [&](const char *name, bool nested = false) -> QByteArray {
        return QString::fromLatin1(table)
            .arg(QLatin1StringView(name), nested ? R"(,"Nested":true)" : "")
            .toLatin1();
    };
    // The nested table stands first on purpose: a loader that simply took the first entry would
    // return "child".
    const QByteArray d = doc({t("child", true), t("first"), t("wanted")});

    // The name is matched without regard to case, and the table keeps its own spelling instead of
    // taking "wanted" from the document.
    MemTable byName(QStringLiteral("WANTED"));
    ASSERT_TRUE(LoadDataSetDocument(d, byName));
    EXPECT_EQ(byName.value(0, 0).toString(), QStringLiteral("wanted"));
    EXPECT_EQ(byName.tableName(), QStringLiteral("WANTED"));

    // No table has this name, so the first one not marked as nested is used. A table without a
    // name goes the same way.
    MemTable fallback(QStringLiteral("other"));
    ASSERT_TRUE(LoadDataSetDocument(d, fallback));
    EXPECT_EQ(fallback.value(0, 0).toString(), QStringLiteral("first"));

    MemTable unnamed;
    ASSERT_TRUE(LoadDataSetDocument(d, unnamed));
    EXPECT_EQ(unnamed.value(0, 0).toString(), QStringLiteral("first"));
}

TEST(DataSetPayload, RowsMarkedAsChangedLoadAsPendingChanges)
{
    const QByteArray cols = Col("id", "Int32") + "," + Col("n", "WideString");
    // A row without RowState is unchanged. An inserted row brings only Current, a deleted one only
    // Original, and a modified one both. The prior state and the nested Exception value are
    // accepted and do not disturb the load.
    const QByteArray rows =
        R"({"RowID":0,"Original":{"id":1,"n":"a"}},)"
        R"({"RowID":1,"RowState":"Inserted","Current":{"id":2,"n":"b"}},)"
        R"({"RowID":2,"RowState":"Modified","Original":{"id":3,"n":"c"},"Current":{"id":3,"n":"C"}},)"
        R"({"RowID":3,"RowState":"Deleted","RowPriorState":"Unchanged","Exception":{"x":[1,{"y":null}]},"Original":{"id":4,"n":"d"}})";
    MemTable t;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetDocument(Doc(cols, rows), t, &e)) << qPrintable(e.message);
    // The document has four rows, but the deleted one is not counted among the visible ones. It
    // remains reachable through changes().
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.rowState(0), MemTable::RowState::Unchanged);
    EXPECT_EQ(t.rowState(1), MemTable::RowState::Inserted);
    EXPECT_EQ(t.rowState(2), MemTable::RowState::Modified);
    EXPECT_EQ(t.value(2, 1).toString(), QStringLiteral("C"));
    const auto changes = t.changes();
    // The three changes are the inserted, modified and deleted rows in document order, without the
    // unchanged one. That this equals the row count is a coincidence of the data.
    ASSERT_EQ(changes.size(), 3);
    // The modified row keeps both sides: "c" here as its original and "C" as the current value
    // checked above. The deleted row offers its last values, id 4, through values.
    EXPECT_EQ(changes[1].original.value(1).toString(), QStringLiteral("c"));
    EXPECT_EQ(changes[2].state, MemTable::RowState::Deleted);
    EXPECT_EQ(changes[2].values.value(0).toInt(), 4);
}

TEST(DataSetPayload, WriterReaderRoundTripOverEveryType)
{
    struct Typed {
        const char *name;
        DataType type;
        int size;
        int precision;
        int scale;
        QVariant value;
        QVariant expected; // invalid: the value itself
    };
    const QDateTime when(QDate(2023, 9, 1), QTime(14, 30, 5, 120));
    const QUuid id = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // Two entries come back in another form. A Single keeps only float precision, so 0.1 returns
    // as double(0.1f), and a GUID returns as text of 38 characters: 32 digits, 4 hyphens and 2
    // braces. The unsigned 64-bit column is given as -1, the signed view of a value with all bits
    // set, and reads back as -1. Byte strings with a length argument keep their zero bytes.
    const Typed types[] = {
        {"bool", DataType::Boolean, 0, 0, 0, true, {}},
        {"i8", DataType::SByte, 0, 0, 0, -12, {}},
        {"i16", DataType::Int16, 0, 0, 0, -1234, {}},
        {"i32", DataType::Int32, 0, 0, 0, -123456789, {}},
        {"i64", DataType::Int64, 0, 0, 0, qlonglong(-1234567890123456789LL), {}},
        {"u8", DataType::Byte, 0, 0, 0, 250, {}},
        {"u16", DataType::UInt16, 0, 0, 0, 65000, {}},
        {"u32", DataType::UInt32, 0, 0, 0, qlonglong(4000000000LL), {}},
        {"u64", DataType::UInt64, 0, 0, 0, qlonglong(-1), {}},
        {"single", DataType::Single, 0, 0, 0, 0.1, double(0.1f)},
        {"double", DataType::Double, 0, 0, 0, 1.0 / 3.0, {}},
        {"tiny", DataType::Double, 0, 0, 0, 1.5e-300, {}},
        {"extended", DataType::Extended, 0, 0, 0, 123456789.125, {}},
        {"currency", DataType::Currency, 0, 19, 4, 1234.5678, {}},
        {"bcd", DataType::BCD, 0, 18, 2, -0.25, {}},
        {"fmtbcd", DataType::FmtBCD, 0, 18, 2, 100.0, {}},
        {"dt", DataType::DateTime, 0, 0, 0, when, {}},
        {"time", DataType::Time, 0, 0, 0, QTime(8, 9, 10, 11), {}},
        {"date", DataType::Date, 0, 0, 0, QDate(1999, 12, 31), {}},
        {"stamp", DataType::DateTimeStamp, 0, 0, 0, when, {}},
        {"ansi", DataType::AnsiString, 20, 0, 0, QStringLiteral("abc"), {}},
        {"wide", DataType::WideString, 20, 0, 0, QStringLiteral("收款收据"), {}},
        {"memo", DataType::Memo, 0, 0, 0, QStringLiteral("line1\r\nline2"), {}},
        {"hmemo", DataType::HMemo, 0, 0, 0, QStringLiteral("h"), {}},
        {"wmemo", DataType::WideMemo, 0, 0, 0, QStringLiteral("备注"), {}},
        {"whmemo", DataType::WideHMemo, 0, 0, 0, QStringLiteral("w"), {}},
        {"xml", DataType::XML, 0, 0, 0, QStringLiteral("<a x=\"1\"/>"), {}},
        {"bytes", DataType::ByteString, 8, 0, 0, QByteArray("\x00\x01\xFE", 3), {}},
        {"blob", DataType::Blob, 0, 0, 0, QByteArray("\x7F\x80", 2), {}},
        {"hblob", DataType::HBlob, 0, 0, 0, QByteArray("z"), {}},
        {"hbfile", DataType::HBFile, 0, 0, 0, QByteArray("f"), {}},
        {"guid", DataType::GUID, 38, 0, 0, QVariant::fromValue(id),
         QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"parent", DataType::ParentRowRef, 0, 0, 0, qlonglong(5), {}},
        {"interval", DataType::TimeIntervalDS, 0, 0, 0, QStringLiteral("1 02:03:04"), {}},
    };
    QList<FieldDef> fields;
    QVariantList values, nulls;
    for (const Typed &t : types) {
        FieldDef f;
        f.name = QString::fromLatin1(t.name);
        // The data type is set beside the kind because the check after loading compares
        // effectiveDataType with the type named here, not just the kind.
        f.dataType = t.type;
        f.size = t.size;
        f.precision = t.precision;
        f.scale = t.scale;
        f.kind = core::KindForDataType(t.type, t.size, 0, t.precision);
        fields.append(f);
        values.append(t.value);
        // The second row is null in every column, so each type is also tested for staying null and
        // not turning into zero or an empty text.
        nulls.append(QVariant());
    }
    DataSetPayloadWriter w(QStringLiteral("all"));
    w.begin(fields);
    w.addRow(values);
    w.addRow(nulls);
    const QByteArray base64 = w.finish();

    MemTable table;
    PayloadError e;
    ASSERT_TRUE(LoadDataSetPayload(base64, table, &e)) << qPrintable(e.message);
    ASSERT_EQ(table.fieldCount(), int(std::size(types)));
    ASSERT_EQ(table.rowCount(), 2);
    for (int col = 0; col < table.fieldCount(); ++col) {
        const Typed &t = types[col];
        EXPECT_EQ(table.field(col).effectiveDataType(), t.type) << t.name;
        const QVariant expected = t.expected.isValid() ? t.expected : t.value;
        const QVariant got = table.value(0, col);
        // Doubles are compared with the tolerance of EXPECT_DOUBLE_EQ, a few units in the last
        // place.
        if (expected.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(got.toDouble(), expected.toDouble()) << t.name;
        } else if (expected.typeId() == QMetaType::QDateTime) {
            EXPECT_EQ(got.toDateTime(), expected.toDateTime()) << t.name;
        } else {
            // Comparing text makes the integer types of the two variants irrelevant, so an int of
            // -12 matches whatever width the table stores. The hex half is for binary values,
            // where bytes such as 0x80 are not valid UTF-8 and different contents could turn into
            // the same text.
            EXPECT_EQ(got.toString() + got.toByteArray().toHex(),
                      expected.toString() + expected.toByteArray().toHex())
                << t.name;
        }
        EXPECT_TRUE(table.isNull(1, col)) << t.name;
    }
    // And what the reader loaded writes back to the same document.
    EXPECT_EQ(DataSetPayloadWriter::WritePayload(table), base64);
}

TEST(DataSetPayload, WriterTakesServerValuesAsText)
{
    // Query results arrive as texts and numbers: dates as ISO text, decimals as text or double.
    DataSetPayloadWriter w;
    w.begin({FieldDef{QStringLiteral("d"), FieldKind::Date},
             FieldDef{QStringLiteral("dt"), FieldKind::DateTime},
             FieldDef{QStringLiteral("amt"), FieldKind::LongDecimal, 0, 18, 2},
             FieldDef{QStringLiteral("cur"), FieldKind::Currency},
             FieldDef{QStringLiteral("n"), FieldKind::Int32}});
    // Texts are converted to the form of the column: "0012.500" loses its extra zeros and becomes
    // 12.5, one third in a currency column is cut to four places as 0.3333, and "42" becomes a
    // bare number.
    w.addRow({QStringLiteral("2023-09-01"), QStringLiteral("2023-09-01 14:30:00"), QStringLiteral("0012.500"),
              1.0 / 3.0, QStringLiteral("42")});
    // A text that is no date is written like a null, which means its key is left out of the row.
    // Minus zero becomes a plain 0, and 7.0 in an integer column becomes 7.
    w.addRow({QStringLiteral("not a date"), QVariant(), -0.0, 2.5, 7.0});
    const QByteArray doc = w.finishDocument();
    EXPECT_TRUE(doc.contains(
        R"({"RowID":0,"Original":{"d":"20230901","dt":"20230901T143000.000","amt":12.5,"cur":0.3333,"n":42}})"))
        << doc.constData();
    EXPECT_TRUE(doc.contains(R"({"RowID":1,"Original":{"amt":0,"cur":2.5,"n":7}})")) << doc.constData();
}

TEST(DataSetPayload, CaptionsAndAttributesSurvive)
{
    FieldDef f{QStringLiteral("goodsid"), FieldKind::AutoInc};
    f.caption = QStringLiteral("商品编号");
    f.attributes = core::FieldAttr::ReadOnly | core::FieldAttr::AllowNull;
    f.options = core::FieldOpt::InKey | core::FieldOpt::InWhere;
    f.originColName = QStringLiteral("goodsid");
    f.sourceDataTypeName = QStringLiteral("INTEGER");
    DataSetPayloadWriter w;
    w.begin({f});
    const QByteArray doc = w.finishDocument();
    // AutoInc is not a type of its own in the document: the column says Int32 and adds an AutoInc
    // flag. The keys follow a fixed order whatever order the fields were set in, and
    // SourceDirectory repeats the source type name although nothing set it here.
    EXPECT_TRUE(doc.contains(
        R"({"class":"Column","Name":"goodsid","DataType":"Int32","AllowNull":true,"ReadOnly":true,"AutoInc":true,)"
        "\"Caption\":\"\xE5\x95\x86\xE5\x93\x81\xE7\xBC\x96\xE5\x8F\xB7\","
        R"("OInWhere":true,"OInKey":true,"OriginColName":"goodsid","SourceDataTypeName":"INTEGER","SourceDirectory":"INTEGER"})"))
        << doc.constData();
    MemTable t;
    ASSERT_TRUE(LoadDataSetDocument(doc, t));
    // The reader has to combine Int32 with the flag to get back to AutoInc; the type name alone
    // would not give this kind.
    EXPECT_EQ(t.field(0).kind, FieldKind::AutoInc);
    EXPECT_EQ(t.field(0).displayCaption(), QStringLiteral("商品编号"));
    EXPECT_EQ(t.field(0).options, f.options);
    EXPECT_EQ(DataSetPayloadWriter::WriteDocument(t), doc);
}

namespace
{

// A few thousand rows of every common kind, about half a megabyte of document.
QByteArray ManyRows(int rows)
{
    DataSetPayloadWriter w(QStringLiteral("many"));
    w.begin({FieldDef{QStringLiteral("id"), FieldKind::Int32},
             FieldDef{QStringLiteral("name"), FieldKind::WideText, 50},
             FieldDef{QStringLiteral("amt"), FieldKind::LongDecimal, 0, 18, 2},
             FieldDef{QStringLiteral("at"), FieldKind::DateTime},
             FieldDef{QStringLiteral("pic"), FieldKind::Blob}});
    for (int i = 0; i < rows; ++i) {
        // Rows differ in length so that window borders fall in changing places. The name holds
        // multi-byte characters and quotes that need escapes, and every seventh row has a blob of
        // i % 50 bytes: 0 for row 0, 7 for row 7, 6 for row 56.
        w.addRow({i, QStringLiteral("收款收据第%1行 \"quoted\"").arg(i), i * 0.25,
                  QDateTime(QDate(2023, 9, 1), QTime(0, 0)).addSecs(i),
                  i % 7 ? QVariant() : QVariant(QByteArray(i % 50, 'x'))});
    }
    return w.finishDocument();
}

} // namespace

TEST(DataSetPayload, WindowedReadingMatchesWholeReading)
{
    // A single text of 300000 characters, which fits into none of the windows below except the
    // largest.
    QByteArray hugeText = Doc(Col("memo", "WideMemo"),
                              R"({"RowID":0,"Original":{"memo":")" + QByteArray(300000, 'm') + R"("}})");
    const QByteArray docs[] = {Fixture("two_columns.json"), Fixture("pretty_registry.json"),
                               Fixture("version9.json"), ManyRows(3000), hugeText};
    for (const QByteArray &doc : docs) {
        MemTable whole;
        ASSERT_TRUE(LoadDataSetDocument(doc, whole));
        // The reference is what the writer makes of the wholly read table, not the input itself,
        // because a fixture need not have the writer's own layout. Equal output means equal
        // columns and rows as far as the writer records them.
        const QByteArray expected = DataSetPayloadWriter::WriteDocument(whole);
        for (std::size_t window :
             {std::size_t(16), std::size_t(700), std::size_t(4096), std::size_t(1) << 20}) {
            MemTable t;
            PayloadError e;
            // The flag starts as the opposite of what the check expects, here false and in the
            // last part true, so a call that never sets it cannot pass unnoticed.
            bool streamed = false;
            ASSERT_TRUE(core::detail::LoadDataSetPayloadWindowed(doc.toBase64(), t, &e, window, &streamed))
                << window << " " << qPrintable(e.message);
            EXPECT_EQ(DataSetPayloadWriter::WriteDocument(t), expected) << window;
            // Rows far smaller than an eighth of the window never need the second reading.
            if (window >= 4096 && doc.size() != hugeText.size()) {
                EXPECT_TRUE(streamed) << window;
            }
        }
    }
    // A text longer than the window is read through the whole document.
    MemTable t;
    bool streamed = true;
    ASSERT_TRUE(core::detail::LoadDataSetPayloadWindowed(hugeText.toBase64(), t, nullptr, 4096, &streamed));
    EXPECT_FALSE(streamed);
    EXPECT_EQ(t.value(0, 0).toString().size(), 300000);
}

TEST(DataSetPayload, WindowedFailureReportsTheWholeDocumentsPosition)
{
    QByteArray doc = ManyRows(3000);
    // The key with its quotes and colon is six characters long, so the sum points at the first
    // character of the number in the last row. Row 2999 holds 2999 * 0.25 = 749.75.
    const qsizetype at = doc.lastIndexOf("\"amt\":") + 6;
    // One byte replaces another, so the length and all offsets stay as they were and the number
    // now reads @49.75.
    doc[at] = '@'; // a character that begins no token, far behind the first window
    MemTable whole;
    PayloadError wholeError;
    ASSERT_FALSE(LoadDataSetDocument(doc, whole, &wholeError));
    EXPECT_EQ(wholeError.message,
              QStringLiteral("[FireDAC][Stan]-719. Invalid JSON storage format. Position [%1]").arg(at));
    // With 64 or 4096 bytes the fault lies many windows into the document, so an offset counted
    // from the start of a window would come out far too small.
    for (std::size_t window : {std::size_t(64), std::size_t(4096), std::size_t(1) << 20}) {
        MemTable t;
        // Almost 3000 good rows come before the bad one. Neither they nor the old row may be left
        // in the table after the failure.
        FillWithSomething(t);
        PayloadError e;
        EXPECT_FALSE(core::detail::LoadDataSetPayloadWindowed(doc.toBase64(), t, &e, window, nullptr));
        // The message must match that of the whole reading exactly. Its position counts bytes of
        // the decoded document, not characters of the base64 text that was passed in.
        EXPECT_EQ(e.message, wholeError.message);
        EXPECT_FALSE(t.isOpen());
    }
}
