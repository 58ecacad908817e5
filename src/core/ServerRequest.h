#pragma once

#include "core/HttpClient.h"
#include "core/JsonBody.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <vector>

namespace core {

class MemTable;
struct ServerReply;
ServerReply ParseReplyEnvelope(const QByteArray &replyBytes);

// The result object of a reply: element 0 of the array that is the value of
// the reply's first pair, whatever its key. Keys are read by name, each as the
// text form of its value.
//
// Long plain string values (a data set's or a file's Base64 text) are not
// copied out of the reply: the result keeps the reply bytes and reads them in
// place.
class ReplyResult
{
public:
    ReplyResult() = default;
    explicit ReplyResult(nlohmann::ordered_json object) : m_object(std::move(object)) {}

    bool contains(const char *key) const;
    // A string's content, a number's decimal digits, "true"/"false", "" for
    // null; nothing when the key is missing or holds an object or array.
    std::optional<QString> text(const char *key) const;
    // The text form converted to an integer; nothing when missing or not an integer.
    std::optional<qint64> integer(const char *key) const;
    // The Base64 text of a key decoded (characters outside the alphabet, such
    // as line breaks, are skipped); empty when the key is missing.
    QByteArray base64(const char *key) const;

    // The characters of a string value as they stand in the reply when the
    // value is a long one kept in place, else the bytes of the parsed string
    // (escapes undone); nothing when the key is missing or not a string. The
    // view lives as long as this result.
    std::optional<QByteArrayView> stringBytes(const char *key) const;

    const nlohmann::ordered_json &object() const { return m_object; }

private:
    friend ServerReply ParseReplyEnvelope(const QByteArray &replyBytes);
    const nlohmann::ordered_json *find(const char *key) const;
    // A string value left in the reply: its characters, or nothing when the
    // value is an ordinary one.
    std::optional<QByteArrayView> keptString(const nlohmann::ordered_json &value) const;

    nlohmann::ordered_json m_object = nlohmann::ordered_json::object();
    // The reply bytes that hold the long string values, and where each lies.
    QByteArray m_reply;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // (start, length)
};

// The text form of a key as a 32-bit integer; nothing when missing, not an
// integer or out of range.
std::optional<int> IntValue(const ReplyResult &result, const char *key);

// A reply read through the envelope, or why it could not be read.
struct ServerReply
{
    bool Ok = false;  // the envelope was read; Result holds the result object
    QString Error;    // the failure, for a log; never shown by the request layer
    ReplyResult Result;
};

// Reads reply bytes (UTF-8 JSON) through the envelope: the outermost value is
// an object, its first pair holds an array, element 0 of the array is an
// object. Anything else is a failure. Never throws.
ServerReply ParseReplyEnvelope(const QByteArray &replyBytes);

// The common head of a request body: "loginflag" "0", "accountid" and "opid"
// (numbers of the session).
JsonBody RequestHead();
// The head without "opid" (the log-out notice and the password request).
JsonBody RequestHeadWithoutOpid();
// The same heads for a given account set and operator (the log-in dialog sends
// the ones chosen in it).
JsonBody RequestHead(int accountid, int opid);
JsonBody RequestHeadWithoutOpid(int accountid);

// The address of a server method: BaseUrl + method + "/".
QString MethodUrl(const QString &method);

// The request sequence: POST the body to the method with the caller's client
// and read the reply through the envelope. A window's own request reads:
//
//   JsonBody body = RequestHead();
//   body.addNumber(QStringLiteral("modalflag"), 100).addString(QStringLiteral("billid"), id);
//   const ServerReply reply = PostServerRequest(client, QStringLiteral("AA_EditBill"), body);
//   const QString msg = reply.Ok ? reply.Result.text("msg").value_or(fallback) : fallback;
// The HTTP status is not examined.
// Every failure (no connection, time-out, a reply that is not the envelope)
// ends in a reply that is not Ok; nothing is thrown or shown.
ServerReply PostServerRequest(HttpClient &client, const QString &method, const JsonBody &body);

// The page and row counts of one paged read, given to its caller.
struct PackDataResult
{
    int PageCount = 0; // "datapage"
    int RowCount = 0;  // "datacount"
    bool Loaded = false; // the table was loaded from the reply
    QString Error;     // the failure, for a log; empty on success or an empty read
};

// Reads rows of a server table or view into the target table (AA_GetPackData).
// flag 0 reads all rows, 1 reads the one page `page` (from 1). The texts are
// placed into the server's SQL as they stand: the caller quotes every
// user-typed value with EscapeSqlText. The table is closed first; it is loaded
// (and on its first row) only when the reply carries a non-empty payload, and
// stays closed on every failure. A long reply's rows are read while it
// arrives (PackDataStream).
PackDataResult PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &table,
                               const QString &fields, const QString &sort, int page,
                               const QString &condition);

namespace detail {
// PostGetPackData that reads a reply announced at least `streamFrom` bytes long
// as it arrives, through a window of `window` bytes (tests take small ones).
PackDataResult PostGetPackData(MemTable &target, HttpClient &client, int flag, const QString &table,
                               const QString &fields, const QString &sort, int page, const QString &condition,
                               qint64 streamFrom, std::size_t window);
} // namespace detail

// Loads a table from the Base64 text of a result key (PostGetPackData, the
// statistics): closes the table, and when the text decodes to at least one
// byte loads it and goes to its first row. Returns whether it was loaded.
bool LoadTableFromReplyKey(MemTable &target, const ReplyResult &result, const char *key,
                           QString *error = nullptr);

} // namespace core
