/*
 * Runs the client's request code against a scripted HTTP server and checks both directions: the
 * exact bytes and headers sent, and what each reply turns into. A request starts from the shared
 * session (base URL, account, operator, token), becomes a JSON body and goes out through an
 * HttpClient. The reply envelope is then parsed and its Base64 data set loaded into a MemTable.
 * Replies are queued before the request that consumes them, and the recorded request is read back
 * afterwards. The envelope parser is also compared with a plain whole-document parse, which serves
 * as the reference for correct results.
 */
#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/HttpClient.h"
#include "core/JsonBody.h"
#include "core/MemTable.h"
#include "core/PackDataStream.h"
#include "core/ServerRequest.h"

#include "support/RecordingHttpServer.h"
#include "support/ScopedSession.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using core::HttpClient;
using core::HttpClientSettings;
using core::JsonBody;
using core::MemTable;
using core::PackDataResult;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using Json = nlohmann::ordered_json;

namespace {

// A file that cannot be opened is only a non-fatal failure here and yields empty bytes, so the
// caller's comparison normally fails as well. The name is converted as Latin-1, so keep file names
// ASCII.
QByteArray Golden(const char *name)
{
    QFile file(QStringLiteral(RECEIPT_TEST_DATA_DIR "/requests/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Base64 text of a two-row staff list.
std::string StaffPayload()
{
    // The writer is used in a fixed order: begin() with the fields, addRow() with the values in
    // field order, then finish() for the text. Tests rely on these exact rows: row 0 is named 张三
    // and row 1 has staffid 2.
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin({core::FieldDef{QStringLiteral("staffid"), core::FieldKind::Int32},
                  core::FieldDef{QStringLiteral("name"), core::FieldKind::WideText, 50}});
    writer.addRow(QVariantList{1, QStringLiteral("张三")});
    writer.addRow(QVariantList{2, QStringLiteral("李四")});
    return writer.finish().toStdString();
}

// A table that is open with a row, so that a test sees it closed afterwards.
void FillWithOldRow(MemTable &table)
{
    // The field name differs from those in the staff list, so leftovers of this table cannot be
    // mistaken for loaded data.
    table.create({core::FieldDef{QStringLiteral("old"), core::FieldKind::Int32}});
    table.append();
    table.setValue(0, 99);
    table.post();
}

// Points the shared session at a local recording server for each test and offers one staff query
// in two forms, so tests vary only the reply, the page or the client.
class RequestLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The core functions take address and identity from the session, not from arguments, so
        // this must be set before the first request. A test that needs another address overwrites
        // BaseUrl afterwards.
        m_session->BaseUrl = m_server.baseUrl();
        m_session->accountid = 3;
        m_session->opid = 7;
    }

    PackDataResult ReadStaffPage(MemTable &table, HttpClient &client, int page = 2)
    {
        // The query is fixed because the body it produces is compared byte for byte with
        // AA_GetPackData.json. Changing an argument or the default page 2 means changing that
        // stored body too.
        return core::PostGetPackData(table, client, 1, QStringLiteral("aa_staff a"), QStringLiteral("*"),
                                     QStringLiteral("name asc"), page,
                                     QStringLiteral("a.name like '%张%'"));
    }
    // The same with every reply read as it arrives, through a window of a few bytes.
    PackDataResult ReadStaffPageAsItArrives(MemTable &table, HttpClient &client, int page = 2)
    {
        // ReadStaffPage reads rows as they arrive only for replies past
        // PackDataStream::kStreamFrom. The short replies used here would never get there, so this
        // form goes to the inner function with its own limits.
        return core::detail::PostGetPackData(table, client, 1, QStringLiteral("aa_staff a"), QStringLiteral("*"),
                                             QStringLiteral("name asc"), page,
                                             QStringLiteral("a.name like '%张%'"), 0, 16);
    }

    // Members are destroyed in reverse order, so the server goes away before the session does.
    testsupport::ScopedSession m_session;
    RecordingHttpServer m_server;
};

} // namespace

TEST(JsonBody, EscapesEverythingOutsidePrintableAscii)
{
    struct Case {
        QString text;
        const char *expected;
    };
    const Case cases[] = {
        {QString(), R"("")"},
        {QStringLiteral("abc XYZ 09"), R"("abc XYZ 09")"},
        {QStringLiteral("张三"), R"("\u5F20\u4E09")"},
        {QStringLiteral("a\"b\\c/d"), R"("a\"b\\c/d")"},
        {QStringLiteral("\t\n\r") + QChar(0x01) + QChar(0x1F), R"("\u0009\u000A\u000D\u0001\u001F")"},
        {QString(QChar(0x7F)) + QChar(0x80) + QChar(0xFF), "\"\x7F\\u0080\\u00FF\""},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), R"("\uD83D\uDE00")"}, // one emoji, two UTF-16 units
        {QString(QChar(0)), R"("\u0000")"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        // appendQuoted adds to what the buffer already holds, so each case starts with a new one.
        // It writes the surrounding quotes too.
        JsonBody::appendQuoted(out, c.text);
        EXPECT_EQ(out, QByteArray(c.expected)) << c.text.toStdString();
    }
}

TEST(JsonBody, KeepsPairsInOrderWithTheirTypes)
{
    JsonBody body;
    // Each call returns the body, so pairs chain and come out in call order. A null QString is
    // written as "" and an empty list as [], never as null. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold: passing through one would print 9007199254740992.
    body.addString(QStringLiteral("loginflag"), QStringLiteral("0"))
        .addNumber(QStringLiteral("accountid"), -12)
        .addString(QStringLiteral("empty"), QString())
        .addStringArray(QStringLiteral("insertdata0"), {QStringLiteral("a,b"), QStringLiteral("'名'")})
        .addStringArray(QStringLiteral("none"), {})
        .addNumber(QStringLiteral("big"), 9007199254740993LL);
    EXPECT_EQ(body.toBytes(),
              QByteArray(R"({"loginflag":"0","accountid":-12,"empty":"","insertdata0":["a,b","'\u540D'"],)"
                         R"("none":[],"big":9007199254740993})"));
    EXPECT_EQ(JsonBody().toBytes(), QByteArray("{}"));
}

TEST_F(RequestLayer, GetPackDataSendsTheExactBodyAndHeaders)
{
    // Here datapage is a string and datacount a number; the envelope cases further down cover
    // other mixes.
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", StaffPayload()}, {"datapage", "3"}, {"datacount", 25}}));
    HttpClient client;
    MemTable table;
    ReadStaffPage(table, client);

    // Fatal, because lastRequest() is meaningful only once a request has been recorded. It also
    // shows that one read costs exactly one request.
    ASSERT_EQ(m_server.requestCount(), 1u);
    const testsupport::RecordedRequest request = m_server.lastRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/QVXSrv/8.2/TServerMethods1/AA_GetPackData/");
    EXPECT_EQ(request.body(), Golden("AA_GetPackData.json"));
    for (const char c : request.Body)
        ASSERT_LT(static_cast<unsigned char>(c), 128u) << "the body is pure ASCII";

    EXPECT_EQ(request.header("Accept"), "application/json;");
    EXPECT_EQ(request.header("Accept-Charset"), "UTF-8");
    EXPECT_EQ(request.header("Accept-Encoding"), "UTF-8");
    EXPECT_EQ(request.header("Accept-Language"), "zh-CN");
    EXPECT_EQ(request.header("Content-Type"), "application/json;UTF-8;");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.Body.size()));
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // libcurl version behind the slash is left open.
    EXPECT_EQ(request.header("User-Agent").rfind("libcurl/", 0), 0u) << request.header("User-Agent");
    // The session has no token in this test. With one set, the same request carries an
    // Authorization header, as the bearer test at the end shows.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_FALSE(request.hasHeader("Expect"));
}

TEST_F(RequestLayer, LargeBodiesGoOutWithoutAnExpectRoundTrip)
{
    HttpClient client;
    JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("condition"), QString(5000, QChar(0x5F20)));
    // No reply is queued, so the server's default answer is used, and it has to be a readable
    // envelope for Ok to be true.
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_Delete1"), body);
    EXPECT_TRUE(reply.Ok) << reply.Error.toStdString();
    EXPECT_EQ(m_server.lastRequest().body(), body.toBytes());
    EXPECT_FALSE(m_server.lastRequest().hasHeader("Expect"));
}

TEST_F(RequestLayer, EnvelopeAndCountCases)
{
    const std::string payload = StaffPayload();
    // Base64 broken into lines of 76 characters decodes to the same bytes.
    std::string wrapped;
    for (size_t i = 0; i < payload.size(); i += 76)
        wrapped += payload.substr(i, 76) + "\r\n";
    // Valid Base64 of valid JSON, so decoding succeeds and the refusal has to come from the data
    // set reader itself.
    const std::string notPayload = QByteArray("{\"FDBS\":{\"Version\":16,\"Bogus\":1}}").toBase64().toStdString();

    struct Case {
        const char *what;
        ScriptedReply reply;
        bool loaded;
        int pages;
        int rows;
    };
    // The expected values follow one pattern. Rows load whenever element 0 of the first pair's
    // array carries a readable datacontent. The counts depend on datapage: if it is missing or no
    // 32-bit integer, both stay 0, so a datacount of 25 without datapage gives 0 and 0. When the
    // load fails, counts that were sent are dropped as well: datapage 3 with empty datacontent
    // gives 0.
    const Case cases[] = {
        {"any key for the first pair, datapage as string",
         ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", "3"}, {"datacount", "25"}}, "zzz"), true, 3, 25},
        {"datapage as number",
         ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", 3}, {"datacount", 25}}), true, 3, 25},
        {"no datapage: rows, no counts",
         ScriptedReply::Envelope({{"datacontent", payload}, {"datacount", 25}}), true, 0, 0},
        {"datapage but no datacount", ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", 4}}), true, 4, 0},
        {"datapage not an integer", ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", "x"}}), true, 0, 0},
        {"datapage beyond 32 bits",
         ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", 4294967296LL}}), true, 0, 0},
        {"line breaks in the Base64 text",
         ScriptedReply::Envelope({{"datacontent", wrapped}, {"datapage", 1}, {"datacount", 2}}), true, 1, 2},
        {"an error status with an envelope counts",
         [&] {
             ScriptedReply r = ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", 1}, {"datacount", 2}});
             // The HTTP status does not decide the outcome: a 500 reply with a good envelope loads
             // like any other.
             r.Status = 500;
             return r;
         }(),
         true, 1, 2},
        {"empty datacontent", ScriptedReply::Envelope({{"datacontent", ""}, {"datapage", 3}, {"datacount", 25}}), false, 0, 0},
        {"no datacontent", ScriptedReply::Envelope({{"datapage", 3}, {"datacount", 25}}), false, 0, 0},
        {"datacontent that is no data set", ScriptedReply::Envelope({{"datacontent", notPayload}, {"datapage", 3}}), false, 0, 0},
        {"a body that is not JSON", ScriptedReply::Raw("<html>busy</html>"), false, 0, 0},
        {"an empty body", ScriptedReply::Raw(""), false, 0, 0},
        {"first pair not an array",
         ScriptedReply::Raw(R"({"a":1,"result":[{"datacontent":")" + payload + R"("}]})"), false, 0, 0},
        {"empty array", ScriptedReply::Raw(R"({"result":[]})"), false, 0, 0},
        {"element 0 not an object", ScriptedReply::Raw(R"({"result":["x",{"datacontent":")" + payload + R"("}]})"), false, 0, 0},
        {"outer value an array", ScriptedReply::Raw(R"([{"datacontent":")" + payload + R"("}])"), false, 0, 0},
        {"connection closed mid-answer",
         [] {
             // An answer cut short must fail as a whole, with no part of it used.
             ScriptedReply r = ScriptedReply::Envelope({{"datapage", 3}});
             r.CloseEarly = true;
             return r;
         }(),
         false, 0, 0},
        {"connection closed mid-way through the rows",
         [&] {
             // This is the hard case for reading on arrival: rows may already have been taken when
             // the connection breaks, and the table must still end up closed and empty.
             ScriptedReply r = ScriptedReply::Envelope({{"datacontent", payload}, {"datapage", 1}, {"datacount", 2}});
             r.CloseEarly = true;
             return r;
         }(),
         false, 0, 0},
    };
    // One client serves all cases in both modes, so the requests that follow a broken connection
    // also show that it recovers.
    HttpClient client;
    // Each case read whole and read as it arrives.
    for (const bool asItArrives : {false, true})
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(asItArrives ? "read as it arrives" : "read whole");
        m_server.enqueue(c.reply);
        MemTable table;
        // The table starts open with a foreign row, so a failed read that merely left it alone
        // would be caught by the checks below.
        FillWithOldRow(table);
        const PackDataResult result =
            asItArrives ? ReadStaffPageAsItArrives(table, client) : ReadStaffPage(table, client);
        EXPECT_EQ(result.Loaded, c.loaded) << result.Error.toStdString();
        EXPECT_EQ(result.PageCount, c.pages);
        EXPECT_EQ(result.RowCount, c.rows);
        EXPECT_EQ(table.isOpen(), c.loaded) << "closed unless loaded";
        if (c.loaded) {
            // Fatal, because the checks that follow read values from both rows.
            ASSERT_EQ(table.rowCount(), 2);
            EXPECT_EQ(table.currentRow(), 0);
            // The field was written as "name" and is found as "NAME", so field lookup ignores
            // letter case. Keys of a ReplyResult, in contrast, match exactly.
            EXPECT_EQ(table.fieldValue(u"NAME").toString(), QStringLiteral("张三"));
            EXPECT_EQ(table.value(1, table.fieldIndex(u"staffid")).toInt(), 2);
        } else {
            // A failed load drops the field definitions too, so the old field must be gone along
            // with its row.
            EXPECT_EQ(table.fieldCount(), 0);
            EXPECT_EQ(table.rowCount(), 0);
        }
    }
}

TEST_F(RequestLayer, RepliesAreReadAsUtf8WithOrWithoutEscapes)
{
    const core::ServerReply escaped = core::ParseReplyEnvelope(R"({"r":[{"msg":"\u540D\u79F0\u91CD\u590D"}]})");
    const core::ServerReply raw = core::ParseReplyEnvelope(QStringLiteral(R"({"r":[{"msg":"名称重复"}]})").toUtf8());
    ASSERT_TRUE(escaped.Ok);
    ASSERT_TRUE(raw.Ok);
    EXPECT_EQ(escaped.Result.text("msg"), QStringLiteral("名称重复"));
    EXPECT_EQ(raw.Result.text("msg"), QStringLiteral("名称重复"));
}

TEST(ReplyResult, ReadsEveryValueAsItsTextForm)
{
    // The keys cover each JSON type plus the texts that are awkward as integers: padded, empty and
    // fractional.
    const core::ServerReply reply = core::ParseReplyEnvelope(
        R"({"x":[{"s":"12","n":12,"neg":-3,"f":1.5,"t":true,"z":null,"o":{},"a":[1],"sp":" 7 ","e":""}]})");
    ASSERT_TRUE(reply.Ok);
    const core::ReplyResult &r = reply.Result;
    EXPECT_EQ(r.text("s"), QStringLiteral("12"));
    EXPECT_EQ(r.text("n"), QStringLiteral("12"));
    EXPECT_EQ(r.text("f"), QStringLiteral("1.5"));
    EXPECT_EQ(r.text("t"), QStringLiteral("true"));
    // A JSON null counts as present with empty text. An optional without a value never equals a
    // QString, so this would fail if null were treated like a missing key. Objects and arrays have
    // no text form at all.
    EXPECT_EQ(r.text("z"), QString());
    EXPECT_EQ(r.text("e"), QString());
    EXPECT_FALSE(r.text("o").has_value());
    EXPECT_FALSE(r.text("a").has_value());
    EXPECT_FALSE(r.text("missing").has_value());
    EXPECT_EQ(r.integer("s"), 12);
    EXPECT_EQ(r.integer("n"), 12);
    EXPECT_EQ(r.integer("neg"), -3);
    // Blanks around the digits are ignored, so " 7 " gives 7. The value 1.5 is refused rather than
    // cut to 1, and neither an empty string nor true counts as a number.
    EXPECT_EQ(r.integer("sp"), 7);
    EXPECT_FALSE(r.integer("f").has_value());
    EXPECT_FALSE(r.integer("e").has_value());
    EXPECT_FALSE(r.integer("t").has_value());
    EXPECT_TRUE(r.contains("z"));
    EXPECT_FALSE(r.contains("missing"));
    // Keys are matched exactly, letter case included.
    EXPECT_FALSE(r.contains("S"));
}

namespace {

// The result object of a reply read whole by the JSON parser, without the
// envelope reader's shortcuts: what every reply must read as.
std::optional<core::ReplyResult> ReadWhole(const QByteArray &bytes)
{
    // With exceptions switched off, faulty JSON comes back as a discarded value, which the next
    // check turns into "no result". The empty() test there also protects begin() below.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.empty())
        return std::nullopt;
    // "First" means first as written, which holds only because Json is ordered_json. The default
    // nlohmann::json sorts its keys, so {"r":[...],"a":1} would start with "a".
    Json &first = parsed.begin().value();
    if (!first.is_array() || first.empty() || !first.at(0).is_object())
        return std::nullopt;
    return core::ReplyResult(first.at(0));
}

} // namespace

// Long Base64 values are read where they lie in the reply instead of being
// copied into the parsed document; every reply still reads exactly as when
// parsed whole: the first pair rule, duplicate keys (the last one counts),
// escapes, and every fault of the JSON.
TEST(ReplyResult, LongValuesReadExactlyAsWhenTheReplyIsParsedWhole)
{
    // 20000 characters form complete Base64 groups of four, while big2 has 9003 and does not.
    // Whatever base64() makes of either, the two readers have to agree.
    const std::string big(20000, 'A');
    const std::string big2 = std::string(9000, 'Q') + "+/=";
    struct Case
    {
        const char *what;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"payload beside the small keys", R"({"result":[{"msg":"","datacontent":")" + big + R"(","datapage":3,"datacount":"40"}]})"},
        {"two long values", R"({"r":[{"datacontent":")" + big + R"(","filecontent":")" + big2 + R"("}]})"},
        {"white space around the long value", "{ \"r\" : [ { \"datacontent\" :\n\"" + big + "\"\r\n, \"msg\":\"x\" } ] }"},
        {"a later duplicate replaces the long value", R"({"r":[{"datacontent":")" + big + R"(","datacontent":"short"}]})"},
        {"a long value replaces an earlier one", R"({"r":[{"datacontent":"short","datacontent":")" + big + R"("}]})"},
        {"a long key", R"({"r":[{")" + big + R"(" :"k","msg":"m"}]})"},
        {"escapes in the long value", R"({"r":[{"datacontent":")" + big + R"(\/\u0041\n"}]})"},
        {"non-ASCII in the long value", R"({"r":[{"msg":")" + big + "名称" + R"("}]})"},
        {"the reply writes U+0000 elsewhere", R"({"r":[{"datacontent":")" + big + R"(","msg":"\u00000"}]})"},
        {"a value that looks like a stand-in", R"({"r":[{"datacontent":")" + big + R"(","msg":"\\u00000"}]})"},
        {"long values outside the result", R"({"r":[{"msg":"m"},")" + big + R"("],"other":")" + big + R"("})"},
        {"first pair is the long value", R"({"datacontent":")" + big + R"(","r":[{"msg":"m"}]})"},
        {"long value in a nested object", R"({"r":[{"o":{"d":")" + big + R"("},"msg":"m"}]})"},
        {"trailing text", R"({"r":[{"datacontent":")" + big + R"("}]} x)"},
        {"unterminated long value", R"({"r":[{"datacontent":")" + big},
        {"missing comma after the long value", R"({"r":[{"datacontent":")" + big + R"(" "msg":""}]})"},
        {"control character in the long value", R"({"r":[{"datacontent":")" + big + "\x01" + R"("}]})"},
        {"invalid UTF-8 in the long value", R"({"r":[{"datacontent":")" + big + "\xff" + R"("}]})"},
        {"long value as an object key's place", R"({"r":[{")" + big + R"("}]})"},
        {"byte-order mark", "\xEF\xBB\xBF" R"({"r":[{"datacontent":")" + big + R"("}]})"},
    };
    // "k" occurs in the cases only as a value, never as a key, so both readers must report it as
    // absent.
    const std::vector<const char *> keys = {"msg", "datacontent", "filecontent", "datapage", "datacount", "o", "k"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = QByteArray::fromStdString(c.json);
        const std::optional<core::ReplyResult> whole = ReadWhole(bytes);
        const core::ServerReply reply = core::ParseReplyEnvelope(bytes);
        // Both readers must accept or both refuse. For a refused reply there is nothing further to
        // compare.
        ASSERT_EQ(reply.Ok, whole.has_value()) << reply.Error.toStdString();
        if (!whole)
            continue;
        for (const char *key : keys) {
            SCOPED_TRACE(key);
            EXPECT_EQ(reply.Result.contains(key), whole->contains(key));
            EXPECT_EQ(reply.Result.text(key), whole->text(key));
            EXPECT_EQ(reply.Result.integer(key), whole->integer(key));
            EXPECT_EQ(reply.Result.base64(key), whole->base64(key));
            // stringBytes() gives the raw bytes of a string value, and decoding them as UTF-8 must
            // give the same text as text().
            const std::optional<QByteArrayView> bytesOfKey = reply.Result.stringBytes(key);
            const std::optional<QString> textOfKey = whole->text(key);
            ASSERT_EQ(bytesOfKey.has_value(), whole->stringBytes(key).has_value());
            if (bytesOfKey) {
                EXPECT_EQ(QString::fromUtf8(*bytesOfKey), *textOfKey);
            }
        }
        // In the long key case the 20000 characters are themselves the key, so lookup has to work
        // for that as well.
        EXPECT_EQ(reply.Result.contains(big.c_str()), whole->contains(big.c_str()));
    }
}

// A long value is passed over a word at a time: a byte that keeps it from
// being taken as it stands (an escape, a control character, DEL, non-ASCII)
// counts at every place within a word.
TEST(ReplyResult, ALongValueIsJudgedByEveryByteWhereverItStands)
{
    // Written as they stand in the JSON source. The raw bytes 0x01, 0x1f and 0xff make the reply
    // invalid, so both readers must refuse it. The escapes, DEL and the two-byte é are legal and
    // must read the same in both.
    const std::vector<std::string> specials = {"\\\"", "\\\\", "\\u0041", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xff"};
    for (const std::string &special : specials) {
        // Sixteen neighbouring places cover each position within an 8-byte word twice, wherever
        // the value happens to start in the reply.
        for (int place = 0; place < 16; ++place) {
            SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(special.back())) << " at "
                                            << place);
            // The 23 characters behind the special leave at least one full 8-byte word after it,
            // so it is not met only in the leftover bytes at the end.
            const std::string value = std::string(4096 + place, 'A') + special + std::string(23, 'B');
            const QByteArray bytes = QByteArray::fromStdString(R"({"r":[{"datacontent":")" + value + R"(","msg":"m"}]})");
            const std::optional<core::ReplyResult> whole = ReadWhole(bytes);
            const core::ServerReply reply = core::ParseReplyEnvelope(bytes);
            ASSERT_EQ(reply.Ok, whole.has_value());
            if (!whole)
                continue;
            EXPECT_EQ(reply.Result.text("datacontent"), whole->text("datacontent"));
            EXPECT_EQ(reply.Result.text("msg"), whole->text("msg"));
        }
    }
}

// A long payload is loaded from where it lies in the reply, and the reply
// outlives the reader's copy of the result.
TEST(ReplyResult, ALongPayloadLoadsFromTheReplyBytes)
{
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin({core::FieldDef{QStringLiteral("id"), core::FieldKind::Int32},
                  core::FieldDef{QStringLiteral("name"), core::FieldKind::WideText, 50}});
    for (int i = 0; i < 3000; ++i)
        writer.addRow(QVariantList{i, QStringLiteral("客户%1").arg(i)});
    const QByteArray payload = writer.finish();
    // Guards the premise of the test: a shorter payload might be copied, and then nothing here
    // would be proved.
    ASSERT_GT(payload.size(), 4096);
    // Declared outside the block so that it outlives both the reply and the temporary bytes the
    // reply was parsed from. The copied result has to keep those bytes alive by itself; otherwise
    // the reads below would touch freed memory.
    core::ReplyResult result;
    {
        const core::ServerReply reply =
            core::ParseReplyEnvelope("{\"result\":[{\"msg\":\"\",\"datacontent\":\"" + payload + "\"}]}");
        ASSERT_TRUE(reply.Ok);
        result = reply.Result;
    }
    EXPECT_EQ(result.stringBytes("datacontent")->toByteArray(), payload);
    MemTable table;
    ASSERT_TRUE(core::LoadTableFromReplyKey(table, result, "datacontent"));
    ASSERT_EQ(table.rowCount(), 3000);
    // The last row shows that the payload was read to its end.
    EXPECT_EQ(table.value(2999, table.fieldIndex(u"name")).toString(), QStringLiteral("客户2999"));
}

TEST_F(RequestLayer, DeadPortLeavesTheTableClosedAndTheCountsZero)
{
    // Replaces the address from SetUp, so the fixture's own server is not involved.
    m_session->BaseUrl = core::MakeBaseUrl(QStringLiteral("127.0.0.1"),
                                           QString::number(testsupport::DeadPort()), QStringLiteral("8.2"));
    HttpClient client;
    MemTable table;
    FillWithOldRow(table);
    const PackDataResult result = ReadStaffPage(table, client);
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(result.PageCount, 0);
    EXPECT_EQ(result.RowCount, 0);
    EXPECT_FALSE(result.Error.isEmpty());
}

TEST_F(RequestLayer, ConnectionTimeOutEndsAnUnansweredConnect)
{
    // Must stay alive through both requests below, since it keeps the port silent.
    const testsupport::UnansweredPort silent;
    m_session->BaseUrl =
        core::MakeBaseUrl(QStringLiteral("127.0.0.1"), QString::number(silent.port()), QStringLiteral("8.2"));
    HttpClientSettings settings;
    settings.ConnectTimeoutMs = 300;
    settings.ResponseTimeoutMs = 0; // only the connection time-out can end this request
    HttpClient client(settings);
    // Posting directly shows the TimedOut flag. The table read afterwards runs into the same
    // limit, so the test waits about 2 x 300 ms.
    const core::HttpResponse response = client.post(core::MethodUrl(QStringLiteral("AA_GetPackData")), "{}");
    EXPECT_FALSE(response.Ok);
    EXPECT_TRUE(response.TimedOut) << response.Error.toStdString();

    MemTable table;
    FillWithOldRow(table);
    const PackDataResult result = ReadStaffPage(table, client);
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(result.PageCount, 0);
    EXPECT_EQ(result.RowCount, 0);
}

TEST_F(RequestLayer, SlowAnswerEndsAtTheResponseTimeOut)
{
    ScriptedReply slow = ScriptedReply::Envelope({{"datacontent", StaffPayload()}, {"datapage", 1}});
    slow.DelayMs = 60000; // cut short when the server stops at the end of the test
    m_server.enqueue(slow);
    HttpClientSettings settings;
    settings.ResponseTimeoutMs = 200;
    HttpClient client(settings);
    // Never opened before the read, so isOpen() turning true would mean that rows were loaded
    // despite the time-out.
    MemTable table;
    const PackDataResult result = ReadStaffPage(table, client);
    EXPECT_FALSE(result.Loaded);
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(result.PageCount, 0);

    // The same client object serves the next request normally.
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", StaffPayload()}, {"datapage", 1}, {"datacount", 2}}));
    const PackDataResult next = ReadStaffPage(table, client);
    EXPECT_TRUE(next.Loaded);
    // The slow reply has no datacount, so a count of 2 can come only from the second one.
    EXPECT_EQ(next.RowCount, 2);
}

TEST_F(RequestLayer, ResponseTimeOutIsReportedAsSuch)
{
    ScriptedReply slow = ScriptedReply::Raw("late");
    slow.DelayMs = 60000;
    m_server.enqueue(slow);
    HttpClientSettings settings;
    settings.ResponseTimeoutMs = 200;
    HttpClient client(settings);
    // The body is no envelope, which does not matter because the limit of 200 ms ends the request
    // first. Posting directly keeps the TimedOut flag visible.
    const core::HttpResponse response = client.post(m_server.url() + QStringLiteral("/x/"), "{}");
    EXPECT_FALSE(response.Ok);
    EXPECT_TRUE(response.TimedOut);
}

TEST_F(RequestLayer, ProgressIsReportedAndCanCancel)
{
    const std::string big(200000, 'x');
    m_server.enqueue(ScriptedReply::Raw(big));
    HttpClient client;
    qint64 lastReceived = 0;
    qint64 lastTotal = 0;
    // Returning true lets the transfer go on. The last call has to report the full length, so a
    // display driven by it ends at 200000 of 200000.
    client.setProgressFunction([&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
        return true;
    });
    const core::HttpResponse whole = client.get(m_server.url() + QStringLiteral("/file"));
    EXPECT_TRUE(whole.Ok);
    EXPECT_EQ(whole.Body.size(), static_cast<qsizetype>(big.size()));
    EXPECT_EQ(lastReceived, static_cast<qint64>(big.size()));
    EXPECT_EQ(lastTotal, static_cast<qint64>(big.size()));

    m_server.enqueue(ScriptedReply::Raw(big));
    // Lets the transfer run while nothing has arrived and stops it at the first report of received
    // bytes, so the cancellation falls within the body.
    client.setProgressFunction([](qint64 received, qint64) { return received == 0; });
    const core::HttpResponse cancelled = client.get(m_server.url() + QStringLiteral("/file"));
    EXPECT_FALSE(cancelled.Ok);
    // A cancelled transfer fails but must stay distinguishable from one that ran out of time.
    EXPECT_FALSE(cancelled.TimedOut);
}

// A long announced reply is received into room made (and advised for huge
// pages) before its first bytes: every byte must still arrive where it belongs.
TEST_F(RequestLayer, ALongAnnouncedReplyArrivesByteForByte)
{
    // 9 MiB plus 123 bytes, 9437307 in all, so the end does not fall on a round boundary.
    std::string big(9 * 1024 * 1024 + 123, '\0');
    // i * 131 alone repeats every 256 bytes, so a block shifted by a multiple of 256 would go
    // unnoticed. Adding i / 4093 breaks that: byte 0 is 0, while byte 4096 is 0 + 1 = 1.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    m_server.enqueue(ScriptedReply::Raw(big));
    HttpClient client;
    const core::HttpResponse response = client.get(m_server.url() + QStringLiteral("/file"));
    ASSERT_TRUE(response.Ok) << response.Error.toStdString();
    // Fatal, because std::equal below takes its length from big and would read past the end of a
    // shorter body.
    ASSERT_EQ(response.Body.size(), static_cast<qsizetype>(big.size()));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), response.Body.constBegin()));
}

// A reply past the length from which rows are read as they arrive (its
// length announced by the server) loads whole, its counts read after it.
TEST_F(RequestLayer, ALongReplyLoadsWhileItArrives)
{
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    writer.begin({core::FieldDef{QStringLiteral("staffid"), core::FieldKind::Int32},
                  core::FieldDef{QStringLiteral("name"), core::FieldKind::WideText, 50}});
    for (int i = 0; i < 40000; ++i)
        writer.addRow(QVariantList{i, QStringLiteral("职员%1").arg(i)});
    const std::string payload = writer.finish().toStdString();
    // Makes sure the reply really takes the arriving path. If the limit is raised beyond this
    // payload, the row count here has to grow with it.
    ASSERT_GT(static_cast<qint64>(payload.size()), core::PackDataStream::kStreamFrom);
    // The order of the pairs matters: datapage and datacount stand after the payload, so they
    // arrive only once the rows have gone by.
    m_server.enqueue(ScriptedReply::Envelope({{"msg", ""}, {"datacontent", payload}, {"datapage", 1}, {"datacount", 40000}}));
    HttpClient client;
    MemTable table;
    const PackDataResult result = ReadStaffPage(table, client);
    ASSERT_TRUE(result.Loaded) << result.Error.toStdString();
    EXPECT_EQ(result.PageCount, 1);
    EXPECT_EQ(result.RowCount, 40000);
    ASSERT_EQ(table.rowCount(), 40000);
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(table.value(39999, table.fieldIndex(u"name")).toString(), QStringLiteral("职员39999"));
}

TEST_F(RequestLayer, TheStandardClientSettings)
{
    // Pins the defaults, so changing one is a deliberate step. LongLoad() raises only the response
    // limit, from 30 seconds to 3 minutes; connecting still has to succeed within 5 seconds.
    const HttpClientSettings standard;
    EXPECT_EQ(standard.ConnectTimeoutMs, 5000);
    EXPECT_EQ(standard.ResponseTimeoutMs, 30000);
    EXPECT_EQ(HttpClientSettings::LongLoad().ResponseTimeoutMs, 180000);
    EXPECT_EQ(HttpClientSettings::LongLoad().ConnectTimeoutMs, 5000);
    EXPECT_FALSE(standard.FollowRedirects);
    EXPECT_FALSE(standard.KeepCookies);
}

TEST_F(RequestLayer, TwoPagedReadsAtOnceKeepTheirOwnCounts)
{
    // The server answers each read with counts derived from its page, after a
    // short pause so that both requests are in flight together.
    const std::string payload = StaffPayload();
    // Set before the threads start. The payload is captured by value, so the handler does not
    // depend on a local of the test.
    m_server.setHandler([payload](const testsupport::RecordedRequest &request) {
        const Json body = Json::parse(request.Body);
        // Page 1 is answered with counts 10 and 100, page 2 with 20 and 200, so a count that ended
        // up with the wrong reader shows at once.
        const int page = body.at("curpage").get<int>();
        ScriptedReply reply = ScriptedReply::Envelope(
            {{"datacontent", payload}, {"datapage", page * 10}, {"datacount", page * 100}});
        reply.DelayMs = 50;
        return reply;
    });
    // Each result is written by one thread and read only after both joins, so no lock is needed.
    PackDataResult first;
    PackDataResult second;
    // Each thread has its own client and table; the session and the server are what the two share.
    // Every round overwrites the result, so the checks see the last of the five.
    std::thread a([&] {
        HttpClient client;
        MemTable table;
        for (int i = 0; i < 5; ++i)
            first = ReadStaffPage(table, client, 1);
    });
    std::thread b([&] {
        HttpClient client;
        MemTable table;
        for (int i = 0; i < 5; ++i)
            second = ReadStaffPage(table, client, 2);
    });
    a.join();
    b.join();
    EXPECT_EQ(first.PageCount, 10);
    EXPECT_EQ(first.RowCount, 100);
    EXPECT_EQ(second.PageCount, 20);
    EXPECT_EQ(second.RowCount, 200);
}

TEST(RequestHead, CarriesTheSessionsAccountAndOperator)
{
    // This test does not use the fixture, so it holds its own session while changing the account
    // and operator.
    testsupport::ScopedSession session;
    session->accountid = 12;
    // An operator of 0 is still written as a number, not left out; only the WithoutOpid form drops
    // the pair. Values passed as arguments take the place of the session's.
    session->opid = 0;
    EXPECT_EQ(core::RequestHead().toBytes(), QByteArray(R"({"loginflag":"0","accountid":12,"opid":0})"));
    EXPECT_EQ(core::RequestHeadWithoutOpid().toBytes(), QByteArray(R"({"loginflag":"0","accountid":12})"));
    EXPECT_EQ(core::RequestHead(5, 6).toBytes(), QByteArray(R"({"loginflag":"0","accountid":5,"opid":6})"));
    EXPECT_EQ(core::RequestHeadWithoutOpid(5).toBytes(), QByteArray(R"({"loginflag":"0","accountid":5})"));
    // MethodUrl puts the method name and a closing slash directly behind the base, so the base
    // itself has to end in a slash.
    session->BaseUrl = QStringLiteral("http://h:1/QVXSrv/8.2/TServerMethods1/");
    EXPECT_EQ(core::MethodUrl(QStringLiteral("AA_Insert1")),
              QStringLiteral("http://h:1/QVXSrv/8.2/TServerMethods1/AA_Insert1/"));
}

TEST_F(RequestLayer, TheSessionTokenGoesAsABearerHeaderToTheServerOnly)
{
    // Set before the request is made; the token goes only into the header, and the stored body
    // must still match.
    m_session->SessionToken = "0f1e2d3c";
    m_server.enqueue(ScriptedReply::Envelope({{"datacontent", StaffPayload()}, {"datapage", "3"}, {"datacount", 25}}));
    HttpClient client;
    MemTable table;
    ReadStaffPage(table, client);
    const testsupport::RecordedRequest request = m_server.lastRequest();
    EXPECT_EQ(request.header("Authorization"), "Bearer 0f1e2d3c");
    // The body stays as it was, byte for byte.
    EXPECT_EQ(request.body(), Golden("AA_GetPackData.json"));

    // Any other address (an update or a web page on this host) gets no token,
    // and neither does a client that follows redirects.
    client.get(m_server.url() + QStringLiteral("/update/version.txt"));
    // Same client, host and port as the request before, but outside BaseUrl. The full base address
    // decides, not the host.
    EXPECT_FALSE(m_server.lastRequest().hasHeader("Authorization"));
    HttpClientSettings following;
    following.FollowRedirects = true;
    HttpClient follower(following);
    // The address lies under BaseUrl, so following redirects is the only reason for the token to
    // be held back. A redirect could otherwise carry it to another address.
    follower.post(m_session->BaseUrl + QStringLiteral("AA_GetPackData/"), "{}");
    EXPECT_FALSE(m_server.lastRequest().hasHeader("Authorization"));
}
