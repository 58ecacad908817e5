#pragma once

#include <QByteArray>
#include <QString>

namespace printing {

// Checks that bytes are a template this program can print: the report
// engine's own format, a version it reads, only known bands, objects and
// functions. A foreign or broken file is refused with a message saying why.
bool ValidateTemplate(const QByteArray &bytes, QString *error);
bool ValidateTemplateFile(const QString &path, QString *error);

// Writes bytes to a file through a temporary file renamed over it when
// complete: a failure leaves the old file as it was.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// Copies a file the same way (an existing target is replaced only once the
// copy is complete).
bool CopyFileAtomically(const QString &source, const QString &target, QString *error = nullptr);

// Keeps the current content of a template file as "<file>.bak" before it is
// replaced; true when there was nothing to keep or the copy was written.
bool KeepBackup(const QString &path);

} // namespace printing
