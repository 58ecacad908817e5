/*
 * Decides whether a local print template is older than the server's by parsing both date texts
 * into comparable times, and encodes bytes as line-broken Base64.
 */
#include "core/PrintTemplateRules.h"

#include "core/MemTable.h"

namespace core {

QDateTime ParseTemplateDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt;
    if (ParseDateTimeText(t, &dt))
        return dt;
    // These forms take one-digit months, days and hours, as in 2024/3/5 7:08:09; a text without a
    // time fails the first and gets midnight from the second.
    for (const char *format : {"yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

QString TemplateDateText(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

bool IsTemplateOutdated(bool localRowExists, const QString &localPostDate, const QString &serverPostDate)
{
    if (!localRowExists)
        return true;
    const QDateTime local = ParseTemplateDate(localPostDate);
    const QDateTime server = ParseTemplateDate(serverPostDate);
    if (!local.isValid())
        return server.isValid();
    return server.isValid() && local < server;
}

QByteArray MimeBase64(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // Room for the line breaks: 200 characters make lines of 76, 76 and 48, and 200 / 76 * 2 = 4
    // bytes hold the two breaks.
    out.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            out += "\r\n";
        out += plain.mid(i, 76);
    }
    return out;
}

} // namespace core
