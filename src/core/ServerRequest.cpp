/*
 * Sends requests to the server and turns the replies into values or loaded tables. A body starts
 * from RequestHead, goes to the address from MethodUrl, and the answer passes through
 * ParseReplyEnvelope, which takes long strings out of the text before parsing and leaves
 * ReplyResult to find them again in the kept bytes. PostGetPackData instead feeds the arriving
 * pieces to a PackDataStream, in the order start, take, finish, loadInto. Both ways of posting
 * turn exceptions into an Error text.
 */
#include "core/ServerRequest.h"

#include "core/ByteWords.h"
#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/MemTable.h"
#include "core/PackDataStream.h"

#include <array>
#include <cstring>
#include <exception>
#include <limits>

namespace core {

namespace {

using Json = nlohmann::ordered_json;

const Json *FindKey(const Json &object, const char *key)
{
    // A value that is not an object gives null here, just like a missing key. The pointer found
    // leads into the object itself and ends with it.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// String values at least this long, of printable ASCII without escapes (Base64
// text), stay in the reply bytes instead of being copied into the document.
constexpr qsizetype kKeptStringLength = 4096;

// The characters a kept string may hold: printable ASCII but the quote and the
// backslash. Such a string is valid JSON whatever its length.
constexpr std::array<bool, 256> PlainStringBytes()
{
    // Zero-initialised, so control characters and bytes from 0x7F up stay false and end a plain
    // run.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
}
constexpr std::array<bool, 256> kPlain = PlainStringBytes();

// The reply with each long plain string value replaced by a stand-in
// "\u0000<n>", n indexing `spans`. Empty when nothing was replaced, or when the
// reply itself writes the escape \u0000 (a stand-in could then not be told
// from a real value). The structure around the values is left for the JSON
// parser to judge: a reply is valid exactly when the shortened one is.
QByteArray ShortenedReply(const QByteArray &bytes, std::vector<std::pair<qsizetype, qsizetype>> &spans)
{
    const char *d = bytes.constData();
    const qsizetype n = bytes.size();
    // The cast matters: a plain char may be signed, and a byte above 0x7F would then give a
    // negative index.
    auto plain = [d](qsizetype i) { return kPlain[static_cast<unsigned char>(d[i])]; };
    QByteArray shortened;
    qsizetype copied = 0;
    qsizetype pos = 0;
    while (pos < n) {
        const void *quote = std::memchr(d + pos, '"', static_cast<size_t>(n - pos));
        if (!quote)
            break;
        const qsizetype start = static_cast<const char *>(quote) - d + 1;
        qsizetype i = start;
        // Whole words are skipped while HasJsonSpecial reports nothing; the byte loop after it
        // finds the exact end of the run and handles the last bytes when fewer than eight remain.
        while (n - i >= 8 && !bytewords::HasJsonSpecial(bytewords::Load(d + i)))
            i += 8;
        while (i < n && plain(i))
            ++i;
        if (i < n && d[i] == '"' && i - start >= kKeptStringLength) {
            // A string followed by a colon, after optional JSON white space, is a key. Keys stay
            // in the document, or lookups by name would miss them.
            qsizetype after = i + 1;
            while (after < n && (d[after] == ' ' || d[after] == '\t' || d[after] == '\n' || d[after] == '\r'))
                ++after;
            if (after >= n || d[after] != ':') { // a value, not a key
                if (shortened.isEmpty())
                    shortened.reserve(4096);
                shortened.append(d + copied, start - copied);
                shortened.append("\\u0000").append(QByteArray::number(static_cast<qulonglong>(spans.size())));
                spans.emplace_back(start, i - start);
                copied = i;
            }
            pos = i + 1;
            continue;
        }
        // An ordinary string: on to its closing quote, over its escapes.
        while (i < n && d[i] != '"') {
            if (d[i] == '\\') {
                // The spans are emptied as well because the caller decides by them which text to
                // parse.
                if (n - i >= 6 && std::memcmp(d + i, "\\u0000", 6) == 0) {
                    spans.clear();
                    return {};
                }
                // Steps over the escaped character too, so \" does not end the string and an
                // escaped backslash followed by u0000 is not taken for the escape. This may carry
                // i past n, which the loop conditions allow for.
                i += 2;
            } else {
                ++i;
            }
        }
        pos = i + 1;
    }
    if (spans.empty())
        return {};
    shortened.append(d + copied, n - copied);
    return shortened;
}

} // namespace

std::optional<int> IntValue(const ReplyResult &result, const char *key)
{
    const std::optional<qint64> value = result.integer(key);
    // Checked before the cast, which would otherwise change the number: 3000000000 fits qint64 but
    // gives nothing here.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

const Json *ReplyResult::find(const char *key) const
{
    return FindKey(m_object, key);
}

std::optional<QByteArrayView> ReplyResult::keptString(const Json &value) const
{
    if (m_spans.empty() || !value.is_string())
        return std::nullopt;
    const auto &s = value.get_ref<const std::string &>();
    // Only a stand-in starts with U+0000: replies that write one are never shortened.
    if (s.size() < 2 || s[0] != '\0')
        return std::nullopt;
    // Reads the decimal number after the leading zero character: "12" leads to m_spans[12].
    // Testing the bound after each digit also keeps a long run of digits from overflowing the
    // index.
    size_t index = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        index = index * 10 + static_cast<size_t>(s[i] - '0');
        if (index >= m_spans.size())
            return std::nullopt;
    }
    const auto &[start, length] = m_spans[index];
    return QByteArrayView(m_reply.constData() + start, length);
}

bool ReplyResult::contains(const char *key) const
{
    return find(key) != nullptr;
}

std::optional<QByteArrayView> ReplyResult::stringBytes(const char *key) const
{
    const Json *value = find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    if (const std::optional<QByteArrayView> kept = keptString(*value))
        return kept;
    const auto &s = value->get_ref<const std::string &>();
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<QString> ReplyResult::text(const char *key) const
{
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case Json::value_t::string: {
        // The dereference relies on the type just tested: the key exists and holds a string, so
        // stringBytes has a value.
        const QByteArrayView s = *stringBytes(key);
        return QString::fromUtf8(s);
    }
    case Json::value_t::number_integer:
        return QString::number(value->get<qint64>());
    // The parser stores non-negative integers as unsigned, so this case keeps numbers beyond the
    // qint64 range intact in text form.
    case Json::value_t::number_unsigned:
        return QString::number(value->get<quint64>());
    case Json::value_t::number_float:
    case Json::value_t::boolean:
        // The JSON spelling is kept: 3.0 becomes "3.0", which integer() then rejects.
        return QString::fromStdString(value->dump());
    case Json::value_t::null:
        return QString();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> ReplyResult::integer(const char *key) const
{
    const std::optional<QString> value = text(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are allowed, so " 42 " reads as 42. The empty text of a null value,
    // "true" and "1.5" all fail.
    const qint64 number = value->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QByteArray ReplyResult::base64(const char *key) const
{
    // Only strings are decoded; a number or null under the key gives the same empty result as a
    // missing key.
    const std::optional<QByteArrayView> s = stringBytes(key);
    if (!s)
        return {};
    // The default decoding skips characters outside the alphabet (line breaks).
    return QByteArray::fromBase64(QByteArray::fromRawData(s->data(), s->size()));
}

ServerReply ParseReplyEnvelope(const QByteArray &replyBytes)
{
    ServerReply reply;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    const QByteArray shortened = ShortenedReply(replyBytes, spans);
    // Decided by the spans, not by the shortened text, since without spans the original bytes are
    // the ones to parse.
    const QByteArray &text = spans.empty() ? replyBytes : shortened;
    // The last argument turns parser exceptions off; malformed text comes back as a discarded
    // value, tested next.
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        reply.Error = QStringLiteral("The reply is not JSON");
        return reply;
    }
    if (!parsed.is_object() || parsed.empty()) {
        reply.Error = QStringLiteral("The reply is not an object with a first pair");
        return reply;
    }
    // ordered_json keeps the pairs in the order they were sent, so begin() is the reply's own
    // first pair. The plain json type would sort by key.
    Json &first = parsed.begin().value();
    if (!first.is_array() || first.empty()) {
        reply.Error = QStringLiteral("The reply's first pair holds no array with an element");
        return reply;
    }
    Json &element = first.at(0);
    if (!element.is_object()) {
        reply.Error = QStringLiteral("The reply's result is not an object");
        return reply;
    }
    // Assigned before the bytes and spans because it replaces the whole result, including those
    // two members.
    reply.Result = ReplyResult(std::move(element));
    if (!spans.empty()) {
        // QByteArray shares its data, so this does not duplicate the long text. The spans are
        // offsets into exactly these bytes, not into the shortened ones.
        reply.Result.m_reply = replyBytes;
        reply.Result.m_spans = std::move(spans);
    }
    reply.Ok = true;
    return reply;
}

JsonBody RequestHeadWithoutOpid(int accountid)
{
    JsonBody body;
    body.addString(QStringLiteral("loginflag"), QStringLiteral("0"));
    body.addNumber(QStringLiteral("accountid"), accountid);
    return body;
}

JsonBody RequestHead(int accountid, int opid)
{
    JsonBody body = RequestHeadWithoutOpid(accountid);
    body.addNumber(QStringLiteral("opid"), opid);
    return body;
}

JsonBody RequestHeadWithoutOpid()
{
    // The session is read at the moment of the call, so a body reflects the account set current
    // then.
    return RequestHeadWithoutOpid(Session().accountid);
}

JsonBody RequestHead()
{
    return RequestHead(Session().accountid, Session().opid);
}

QString MethodUrl(const QString &method)
{
    // Nothing is put between the two parts, so BaseUrl has to bring its own closing slash.
    return Session().BaseUrl + method + QLatin1Char('/');
}

ServerReply PostServerRequest(HttpClient &client, const QString &method, const JsonBody &body)
{
    ServerReply reply;
    // Covers building the address and body as well as the request and the parsing.
    try {
        const HttpResponse response = client.post(MethodUrl(method), body.toBytes());
        if (!response.Ok) {
            reply.Error = response.Error;
            return reply;
        }
        // The status code is not examined: an envelope in any answer counts.
        return ParseReplyEnvelope(response.Body);
    } catch (const std::exception &e) {
        reply.Error = QString::fromUtf8(e.what());
    } catch (...) {
        reply.Error = QStringLiteral("Unknown failure");
    }
    return reply;
}

bool LoadTableFromReplyKey(MemTable &target, const ReplyResult &result, const char *key, QString *error)
{
    target.close();
    const std::optional<QByteArrayView> text = result.stringBytes(key);
    // A missing key returns without touching *error, so a caller can tell an absent table from one
    // that failed to load.
    if (!text)
        return false;
    QString loadError;
    // The reader decodes the Base64 text itself; text that decodes to no bytes
    // leaves the table closed.
    if (!LoadDataSetPayload(*text, target, &loadError)) {
        target.close(); // a failed load leaves no half-filled table behind
        if (error)
            *error = loadError;
        return false;
    }
    // The load succeeded but the payload was empty: false again, with no error text.
    if (!target.isOpen())
        return false;
    target.first();
    return true;
}

PackDataResult PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &table,
                               const QString &fields, const QString &sort, int page,
                               const QString &condition)
{
    return detail::PostGetPackData(target, client, flag, table, fields, sort, page, condition,
                                   PackDataStream::kStreamFrom, PackDataStream::kWindow);
}

namespace detail {

PackDataResult PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &table,
                               const QString &fields, const QString &sort, int page, const QString &condition,
                               qint64 streamFrom, std::size_t window)
{
    PackDataResult result;
    try {
        // Closed before anything can fail, so rows of an earlier read are not left in view after a
        // failed request.
        target.close();
        JsonBody body = RequestHead();
        body.addNumber(QStringLiteral("flag"), flag)
            .addString(QStringLiteral("tablename"), table)
            .addString(QStringLiteral("fldname"), fields)
            .addString(QStringLiteral("sort"), sort)
            .addNumber(QStringLiteral("curpage"), page)
            .addString(QStringLiteral("condition"), condition);
        // Created before the request because the callback below fills it while the reply arrives.
        PackDataStream stream(target.tableName(), streamFrom, window);
        bool started = false;
        std::exception_ptr failure;
        const HttpResponse response = client.post(
            MethodUrl(QStringLiteral("AA_GetPackData")), body.toBytes(),
            [&](const char *data, qsizetype size) {
                try {
                    // The start waits for the first piece of the body, when the announced length
                    // is asked for. If no piece arrives, start is not called.
                    if (!started) {
                        started = true;
                        stream.start(client.announcedLength());
                    }
                    stream.take(data, size);
                    return true;
                } catch (...) {
                    // libcurl is C code that an exception must not unwind through; it is held here
                    // and rethrown once post has returned.
                    failure = std::current_exception(); // not through libcurl
                    return false;
                }
            });
        // Looked at before response.Ok, so the error text names the original cause rather than the
        // transfer that was broken off because of it.
        if (failure)
            std::rethrow_exception(failure);
        // The status code is not examined: an envelope in any answer counts.
        if (!response.Ok) {
            result.Error = response.Error;
            return result;
        }
        const ServerReply reply = stream.finish();
        if (!reply.Ok) {
            result.Error = reply.Error;
            return result;
        }
        // Also ends here when no table was loaded; Loaded and both counts then keep their
        // defaults.
        if (!stream.loadInto(target, reply.Result, &result.Error))
            return result;
        result.Loaded = true;
        // The counts are read in this order; a failure keeps what was read so far.
        const std::optional<int> pages = IntValue(reply.Result, "datapage");
        if (!pages)
            return result;
        result.PageCount = *pages;
        const std::optional<int> rows = IntValue(reply.Result, "datacount");
        if (!rows)
            return result;
        result.RowCount = *rows;
    } catch (const std::exception &e) {
        result.Error = QString::fromUtf8(e.what());
    } catch (...) {
        result.Error = QStringLiteral("Unknown failure");
    }
    return result;
}

} // namespace detail

} // namespace core
