#pragma once

#include <QDateTime>
#include <QString>

namespace core {

// Appends one line to the daily error log AppDir/ErrorLog/yyyy-mm-dd.txt:
// "[yyyy-mm-dd hh:mm:ss] [code] [a_b_c] message\r\n" in UTF-16 little-endian;
// a new (or empty) file begins with the byte-order mark FF FE. Calls from
// several threads are serialised, so lines never mix. Never throws, never
// shows anything: a failure to write is dropped.
void WriteErrorLog(int a, int b, int c, const QString &code, const QString &message);

// The same at a given moment (the seam for the day boundary).
void WriteErrorLogAt(const QDateTime &when, int a, int b, int c, const QString &code,
                     const QString &message);

// The file one moment's line goes to.
QString ErrorLogFilePath(const QDate &day);

} // namespace core
