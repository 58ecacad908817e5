#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace core {

// The update time of a template as the server or printcfg hold it ("yyyy-MM-dd
// hh:mm:ss", ISO with "T", or the slashed form older rows carry); invalid for
// empty or unreadable text, which counts as "no date".
QDateTime ParseTemplateDate(const QString &text);
// The form every printcfg row stores: "yyyy-MM-dd hh:mm:ss"; empty for no date.
QString TemplateDateText(const QDateTime &dateTime);

// True when a server template must be fetched again: no local row, a local row
// without a date while the server has one, or a local date earlier than the
// server's. A template without a date on both sides is current: fetching it
// would never give it one, so it would be fetched on every synchronisation.
bool IsTemplateOutdated(bool localRowExists, const QString &localPostDate, const QString &serverPostDate);

// Base64 in the MIME form: lines of 76 characters joined by CR LF, no line
// break after the last one.
QByteArray MimeBase64(const QByteArray &bytes);

} // namespace core
