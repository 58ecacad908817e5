#include "core/DataSetPayload.h"
#include "core/MemTable.h"
#include "core/PackDataStream.h"
#include "core/ServerRequest.h"

#include <gtest/gtest.h>

#include <algorithm>

using core::DataSetPayloadWriter;
using core::FieldDef;
using core::FieldKind;
using core::MemTable;

namespace {

// Base64 of a data set whose texts are Chinese (multi-byte UTF-8 in the
// decoded document), `rows` rows from `first` on. Three question marks in a
// row put a "/" into the Base64 text.
QByteArray StreamTestPayload(int rows, int first = 0, int memoLength = 0)
{
    DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin({FieldDef{QStringLiteral("id"), FieldKind::Int32},
                  FieldDef{QStringLiteral("name"), FieldKind::WideText, 50},
                  FieldDef{QStringLiteral("memo"), FieldKind::WideMemo}});
    for (int i = first; i < first + rows; ++i)
        writer.addRow(QVariantList{i, QStringLiteral("客户名称%1 \"有限\"???").arg(i),
                                   memoLength > 0 ? QVariant(QString(memoLength, QChar(u'备'))) : QVariant()});
    return writer.finish();
}

QByteArray StreamTestReply(const QByteArray &result)
{
    return "{\"result\":[" + result + "]}";
}

// What a read gave: the envelope, then the table.
struct StreamOutcome
{
    bool replyOk = false;
    QString replyError;
    bool loaded = false;
    QString loadError;
    bool open = false;
    QByteArray rows; // the loaded table written out again

    bool operator==(const StreamOutcome &) const = default;
};

void StreamTestFill(MemTable &t)
{
    t.setTableName(QStringLiteral("T"));
    t.create({FieldDef{QStringLiteral("old"), FieldKind::Int32}});
    t.append();
    t.setValue(0, 1);
    t.post();
}

void StreamTestFinishTable(StreamOutcome &o, const MemTable &t)
{
    o.open = t.isOpen();
    if (o.loaded)
        o.rows = DataSetPayloadWriter::WriteDocument(t);
}

StreamOutcome ReadWholeReply(const QByteArray &reply)
{
    StreamOutcome o;
    const core::ServerReply r = core::ParseReplyEnvelope(reply);
    o.replyOk = r.Ok;
    o.replyError = r.Error;
    MemTable t;
    StreamTestFill(t);
    t.close(); // as the request does before it goes out
    if (r.Ok)
        o.loaded = core::LoadTableFromReplyKey(t, r.Result, "datacontent", &o.loadError);
    StreamTestFinishTable(o, t);
    return o;
}

StreamOutcome ReadReplyInPieces(const QByteArray &reply, qsizetype pieceSize, std::size_t window)
{
    StreamOutcome o;
    MemTable t;
    StreamTestFill(t);
    t.close();
    // The reader takes the text in pieces of the same size as they come.
    core::PackDataStream stream(t.tableName(), 0, window, static_cast<std::size_t>(pieceSize));
    stream.start(reply.size());
    for (qsizetype at = 0; at < reply.size(); at += pieceSize)
        stream.take(reply.constData() + at, std::min(pieceSize, reply.size() - at));
    const core::ServerReply r = stream.finish();
    o.replyOk = r.Ok;
    o.replyError = r.Error;
    if (r.Ok)
        o.loaded = stream.loadInto(t, r.Result, &o.loadError);
    StreamTestFinishTable(o, t);
    return o;
}

// The text with JSON escapes a writer may use: "\/" for every slash, line
// breaks every 76 characters, an alphabet character as \u escape, and
// characters outside the alphabet (raw and escaped UTF-8, a surrogate pair).
QByteArray EscapedText(const QByteArray &base64)
{
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); ++i) {
        if (i > 0 && i % 76 == 0)
            out += "\\r\\n";
        if (i == 100)
            out += QStringLiteral("é收😀").toUtf8() + "\\u00e9\\ud83d\\ude00\\u0000\\t";
        const char c = base64[i];
        if (c == '/')
            out += "\\/";
        else if (i == 5)
            out += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16);
        else
            out += c;
    }
    return out;
}

} // namespace

// A reply fed in pieces of any size, and read through any window, ends as the
// whole reply read at once: Base64 groups, UTF-8 sequences and escapes split
// between pieces, the key found only where the envelope has it, every failure.
TEST(PackDataStream, ReadsInPiecesAsTheWholeReply)
{
    const QByteArray payload = StreamTestPayload(40);
    const QByteArray other = StreamTestPayload(3, 500);
    QByteArray broken = QByteArray::fromBase64(StreamTestPayload(40));
    broken[broken.lastIndexOf("\"id\":") + 5] = '@';
    QByteArray withControl = payload;
    withControl[50] = '\x01';
    const QByteArray tail = ",\"datapage\":1,\"datacount\":40}";

    struct Case {
        const char *what;
        QByteArray reply;
    };
    const Case cases[] = {
        {"plain", StreamTestReply("{\"msg\":\"\",\"datacontent\":\"" + payload + "\"" + tail)},
        {"white space round the key's colon",
         StreamTestReply("{\"msg\":\"\", \"datacontent\" :\r\n \"" + payload + "\"" + tail)},
        {"escapes and characters outside the alphabet",
         StreamTestReply(R"({"msg":"a \"datacontent\":\"x\\","datacontent":")" + EscapedText(payload) + "\"" + tail)},
        {"the key first in a nested object",
         StreamTestReply("{\"x\":{\"datacontent\":\"" + payload + "\"},\"datacontent\":\"" + other + "\"}")},
        {"the key written twice", StreamTestReply("{\"datacontent\":\"" + payload + "\",\"datacontent\":\"" + other + "\"}")},
        {"the key in the second element", StreamTestReply("{\"msg\":\"\"},{\"datacontent\":\"" + payload + "\"}")},
        {"the key written with an escape",
         StreamTestReply("{\"data\\u0063ontent\":\"" + payload + "\"" + tail)},
        {"a value that is no string", StreamTestReply("{\"datacontent\":5,\"x\":\"" + payload + "\"}")},
        {"a data set that does not load", StreamTestReply("{\"datacontent\":\"" + broken.toBase64() + "\"}")},
        {"a row longer than the window", StreamTestReply("{\"datacontent\":\"" + StreamTestPayload(3, 0, 3000) + "\"}")},
        {"text that decodes to nothing", StreamTestReply("{\"datacontent\":\"====\\r\\n\"" + tail)},
        {"a control character in the text", StreamTestReply("{\"datacontent\":\"" + withControl + "\"}")},
        {"a broken UTF-8 sequence in the text",
         StreamTestReply("{\"datacontent\":\"" + payload.left(30) + "\xC0\x80" + payload.mid(30) + "\"}")},
        {"a surrogate half past its range",
         StreamTestReply("{\"datacontent\":\"" + payload.left(30) + "\\udc00" + payload.mid(30) + "\"}")},
        {"a high surrogate alone",
         StreamTestReply("{\"datacontent\":\"" + payload.left(30) + "\\ud800A" + payload.mid(30) + "\"}")},
        {"an unknown escape", StreamTestReply("{\"datacontent\":\"" + payload.left(30) + "\\q" + payload.mid(30) + "\"}")},
        {"a short \\u escape", StreamTestReply("{\"datacontent\":\"" + payload.left(30) + "\\u12x4" + payload.mid(30) + "\"}")},
        {"the reply cut in the text", StreamTestReply("{\"datacontent\":\"" + payload).left(400)},
        {"the first pair no array", "{\"a\":1,\"result\":[{\"datacontent\":\"" + payload + "\"}]}"},
        {"no envelope after the text", "{\"result\":[{\"datacontent\":\"" + payload + "\"}]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const StreamOutcome whole = ReadWholeReply(c.reply);
        for (const std::size_t window : {std::size_t(16), std::size_t(1) << 20}) {
            for (const qsizetype piece : {1, 2, 3, 5, 7, 64, 1000, 1 << 20}) {
                const StreamOutcome streamed = ReadReplyInPieces(c.reply, piece, window);
                EXPECT_EQ(streamed.replyOk, whole.replyOk) << piece << " " << window;
                EXPECT_EQ(streamed.replyError, whole.replyError) << piece << " " << window;
                EXPECT_EQ(streamed.loaded, whole.loaded) << piece << " " << window;
                EXPECT_EQ(streamed.loadError, whole.loadError) << piece << " " << window;
                EXPECT_EQ(streamed.open, whole.open) << piece << " " << window;
                EXPECT_TRUE(streamed.rows == whole.rows) << piece << " " << window;
            }
        }
    }
}

// The cases above are no cases of equal failures only: the plain and the
// escaped replies load their rows, and the failures fail as they should.
TEST(PackDataStream, TheComparedCasesLoadOrFailAsTheyShould)
{
    const QByteArray payload = StreamTestPayload(40);
    ASSERT_TRUE(payload.contains('/'));
    const QByteArray plain = StreamTestReply("{\"datacontent\":\"" + payload + "\",\"datapage\":1}");
    const QByteArray escaped = StreamTestReply("{\"datacontent\":\"" + EscapedText(payload) + "\"}");
    for (const QByteArray &reply : {plain, escaped}) {
        const StreamOutcome o = ReadReplyInPieces(reply, 3, 16);
        ASSERT_TRUE(o.loaded) << qPrintable(o.loadError);
        MemTable t;
        ASSERT_TRUE(core::LoadDataSetDocument(o.rows, t));
        ASSERT_EQ(t.rowCount(), 40);
        EXPECT_EQ(t.value(39, t.fieldIndex(u"name")).toString(), QStringLiteral("客户名称39 \"有限\"???"));
    }
    // The result's own key is the one read, not the first one streamed.
    const StreamOutcome nested = ReadReplyInPieces(
        StreamTestReply("{\"x\":{\"datacontent\":\"" + payload + "\"},\"datacontent\":\"" + StreamTestPayload(3, 500) +
                        "\"}"),
        5, 16);
    ASSERT_TRUE(nested.loaded);
    MemTable t;
    ASSERT_TRUE(core::LoadDataSetDocument(nested.rows, t));
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.value(0, t.fieldIndex(u"id")).toInt(), 500);

    const StreamOutcome broken =
        ReadReplyInPieces(StreamTestReply("{\"datacontent\":\"" + payload.left(30) + "\\q" + payload.mid(30) + "\"}"), 7, 16);
    EXPECT_FALSE(broken.replyOk);
    EXPECT_EQ(broken.replyError, QStringLiteral("The reply is not JSON"));
    EXPECT_FALSE(broken.open);
}
