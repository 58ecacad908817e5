/*
 * Formats a log line, encodes it and appends it to the file of its day; the entry point without a
 * time passes the current one on. Formatting and encoding happen before the process-wide mutex is
 * taken, so the lock covers the folder, the size check and the writes.
 */
#include "core/ErrorLog.h"

#include "core/ClientSession.h"
#include "core/WritableFolder.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <mutex>

namespace core {

namespace {

std::mutex &LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

QString ErrorLogFilePath(const QDate &day)
{
    return QDir(WritableAppPath(QStringLiteral("ErrorLog")))
        .filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
}

void WriteErrorLogAt(const QDateTime &when, int a, int b, int c, const QString &code,
                     const QString &message)
{
    try {
        // Until the session has its AppDir, lines are dropped.
        if (Session().AppDir.isEmpty())
            return;
        const QString line = QLatin1Char('[') + when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
            + QStringLiteral("] [") + code + QStringLiteral("] [") + QString::number(a)
            + QLatin1Char('_') + QString::number(b) + QLatin1Char('_') + QString::number(c)
            + QStringLiteral("] ") + message + QStringLiteral("\r\n");
        // This encoder adds no byte-order mark unless asked, which is why the mark is written by
        // hand below.
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        const QByteArray bytes = encoder.encode(line);

        // One writer at a time: lines from several threads never mix, and only
        // the first writer of a day's file puts the byte-order mark.
        const std::lock_guard<std::mutex> lock(LogMutex());
        const QString folder = WritableAppPath(QStringLiteral("ErrorLog"));
        if (!QDir().mkpath(folder))
            return;
        // File name and line stamp come from the same moment, so a line stamped 23:59:59 stays in
        // that day's file even if written after midnight.
        QFile file(ErrorLogFilePath(when.date()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        if (file.size() == 0)
            file.write("\xFF\xFE", 2);
        file.write(bytes);
        file.close();
    } catch (...) {
        // Writing the log never raises.
    }
}

void WriteErrorLog(int a, int b, int c, const QString &code, const QString &message)
{
    WriteErrorLogAt(QDateTime::currentDateTime(), a, b, c, code, message);
}

} // namespace core
