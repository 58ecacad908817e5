/*
 * Fetches small text answers over HTTP and turns them into a public address or an update verdict.
 * Both paths go through HttpGetText, which reduces a failed request to an empty text, so callers
 * test the content and not an error code. Addresses and product details are read from the shared
 * ClientSession, and the update check also writes its findings back there. UrlPathEncode prepares
 * the account name before it is joined to a query.
 */
#include "core/WebService.h"

#include "core/ClientSession.h"
#include "core/ErrorLog.h"
#include "core/HttpClient.h"
#include "core/ServerRequest.h"

namespace core {

namespace {

const QString kIpMarker = QStringLiteral("ip:");

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool PassesUnencoded(unsigned char c)
{
    // Leaves out the space, control characters and the bytes of multi-byte UTF-8 sequences, which
    // therefore get escaped.
    if (c < 33 || c > 126)
        return false;
    static const char kReserved[] = "*<>#%\"{}|\\^[]`+";
    for (const char *r = kReserved; *r; ++r) {
        if (c == static_cast<unsigned char>(*r))
            return false;
    }
    return true;
}

} // namespace

QString HttpGetText(const QString &url)
{
    HttpClientSettings settings;
    settings.ConnectTimeoutMs = 3000;
    settings.ResponseTimeoutMs = 10000;
    settings.FollowRedirects = true;
    settings.KeepCookies = true;
    // An exception ends in the same log code and empty text as a failed response, so callers need
    // no handler.
    try {
        HttpClient client(settings);
        const HttpResponse response = client.get(url);
        if (!response.Ok) {
            WriteErrorLog(0, -1, -1, QStringLiteral("W_10001"), response.Error);
            return {};
        }
        return QString::fromUtf8(response.Body);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, -1, QStringLiteral("W_10001"), QString::fromUtf8(e.what()));
    }
    return {};
}

QString IpAfterMarker(const QString &answer)
{
    const qsizetype at = answer.indexOf(kIpMarker);
    if (at < 0)
        return {};
    return answer.mid(at + kIpMarker.size());
}

QString GetPublicIpFromTestPage()
{
    return IpAfterMarker(HttpGetText(Session().MakerSiteUrl + QStringLiteral("/testip.html")));
}

QString PublicIpFailureText()
{
    return QStringLiteral("获取外网IP失败");
}

QString GetPublicIp()
{
    const ClientSession &session = Session();
    QString url;
    if (session.ServerAccountName.isEmpty()) {
        url = session.MakerSiteUrl + QStringLiteral("/api/getmywanip.php");
    } else {
        url = session.MakerSiteUrl + QStringLiteral("/api/getwanip.php?type=2&softid=")
            + QString::number(session.ProductId) + QStringLiteral("&version=")
            + session.ClientVersionText() + QStringLiteral("&accountname=")
            + UrlPathEncode(session.ServerAccountName);
    }
    // Empty covers a failed request, an answer without the marker and one with nothing after it.
    const QString address = IpAfterMarker(HttpGetText(url));
    return address.isEmpty() ? PublicIpFailureText() : address;
}

int CheckUpdateInfo()
{
    ClientSession &session = Session();
    const QString text = HttpGetText(session.UpdateInfoUrl);
    // An empty or unrelated answer stops here without a log entry of its own; later failures are
    // logged.
    if (!text.contains(QStringLiteral("version")))
        return 0;
    const auto fail = [](const QString &message) {
        WriteErrorLog(0, -1, 0, QStringLiteral("U_10000"), message);
        return 0;
    };
    const QByteArray utf8 = text.toUtf8();
    // The last argument turns parse exceptions off, so malformed JSON comes back as a discarded
    // value, tested next.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd(),
                                                                  nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return fail(QStringLiteral("The update information is not a JSON object"));
    const ReplyResult info(std::move(parsed));
    // Read in this order; a field read before a failure keeps its new value.
    const std::optional<QString> version = info.text("version");
    if (!version)
        return fail(QStringLiteral("The update information has no version"));
    session.UpdateVersion = *version;
    const std::optional<QString> title = info.text("title");
    if (!title)
        return fail(QStringLiteral("The update information has no title"));
    session.UpdateTitle = *title;
    const std::optional<QString> content = info.text("content");
    if (!content)
        return fail(QStringLiteral("The update information has no content"));
    session.UpdateContent = *content;
    // The number is parsed only after all three texts are stored, so a non-numeric version returns
    // 0 with the session already updated.
    bool ok = false;
    const int number = session.UpdateVersion.trimmed().toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("'%1' is not a valid integer value").arg(session.UpdateVersion));
    // With UpdateNumber 5, version "7" gives 2, while "5" or "4" gives 1.
    return session.UpdateNumber < number ? 2 : 1;
}

QString UrlPathEncode(const QString &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    // Worst case: every byte becomes three characters.
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        // Existing escapes are copied whole, so encoding twice changes nothing: "%41" stays, but
        // "%4" becomes "%254".
        if (c == '%' && i + 2 < bytes.size() && IsHexDigit(bytes.at(i + 1)) && IsHexDigit(bytes.at(i + 2))) {
            out.append(bytes.constData() + i, 3);
            i += 2;
        } else if (PassesUnencoded(c)) {
            out.append(static_cast<char>(c));
        } else {
            out.append('%');
            // High half first: a space, 0x20, becomes "%20".
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 0xF]);
        }
    }
    // The output holds only ASCII by now, so Latin-1 loses nothing.
    return QString::fromLatin1(out);
}

} // namespace core
