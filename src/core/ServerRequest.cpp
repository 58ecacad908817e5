#include "core/ServerRequest.h"

#include "core/ClientSession.h"
#include "core/DataSetPayload.h"
#include "core/MemTable.h"

#include <limits>

namespace core {

namespace {

using Json = nlohmann::ordered_json;

const Json *FindKey(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<int> IntValue(const ReplyResult &result, const char *key)
{
    const std::optional<qint64> value = result.integer(key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

bool ReplyResult::contains(const char *key) const
{
    return FindKey(m_object, key) != nullptr;
}

std::optional<QString> ReplyResult::text(const char *key) const
{
    const Json *value = FindKey(m_object, key);
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case Json::value_t::string: {
        const auto &s = value->get_ref<const std::string &>();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    case Json::value_t::number_integer:
        return QString::number(value->get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value->get<quint64>());
    case Json::value_t::number_float:
    case Json::value_t::boolean:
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
    const qint64 number = value->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QByteArray ReplyResult::base64(const char *key) const
{
    const Json *value = FindKey(m_object, key);
    if (!value || !value->is_string())
        return {};
    const auto &s = value->get_ref<const std::string &>();
    // The default decoding skips characters outside the alphabet (line breaks).
    return QByteArray::fromBase64(QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size())));
}

ServerReply ParseReplyEnvelope(const QByteArray &replyBytes)
{
    ServerReply reply;
    Json parsed = Json::parse(replyBytes.constBegin(), replyBytes.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        reply.Error = QStringLiteral("The reply is not JSON");
        return reply;
    }
    if (!parsed.is_object() || parsed.empty()) {
        reply.Error = QStringLiteral("The reply is not an object with a first pair");
        return reply;
    }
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
    reply.Result = ReplyResult(std::move(element));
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
    return RequestHeadWithoutOpid(Session().accountid);
}

JsonBody RequestHead()
{
    return RequestHead(Session().accountid, Session().opid);
}

QString MethodUrl(const QString &method)
{
    return Session().BaseUrl + method + QLatin1Char('/');
}

ServerReply PostServerRequest(HttpClient &client, const QString &method, const JsonBody &body)
{
    ServerReply reply;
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
    const Json *value = FindKey(result.object(), key);
    if (!value || !value->is_string())
        return false;
    const auto &text = value->get_ref<const std::string &>();
    QString loadError;
    // The reader decodes the Base64 text itself; text that decodes to no bytes
    // leaves the table closed.
    if (!LoadDataSetPayload(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), target,
                            &loadError)) {
        target.close(); // a failed load leaves no half-filled table behind
        if (error)
            *error = loadError;
        return false;
    }
    if (!target.isOpen())
        return false;
    target.first();
    return true;
}

PackDataResult PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &table,
                               const QString &fields, const QString &sort, int page,
                               const QString &condition)
{
    PackDataResult result;
    try {
        target.close();
        JsonBody body = RequestHead();
        body.addNumber(QStringLiteral("flag"), flag)
            .addString(QStringLiteral("tablename"), table)
            .addString(QStringLiteral("fldname"), fields)
            .addString(QStringLiteral("sort"), sort)
            .addNumber(QStringLiteral("curpage"), page)
            .addString(QStringLiteral("condition"), condition);
        const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_GetPackData"), body);
        if (!reply.Ok) {
            result.Error = reply.Error;
            return result;
        }
        if (!LoadTableFromReplyKey(target, reply.Result, "datacontent", &result.Error))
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

} // namespace core
