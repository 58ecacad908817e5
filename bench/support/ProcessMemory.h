#pragma once

// This process's memory as Linux reports it in /proc/self/status.

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace benchsupport
{

// The kilobytes of a status line ("VmRSS:" the resident size, "VmHWM:" its
// peak); 0 where there is no such line.
inline qint64 StatusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace benchsupport
