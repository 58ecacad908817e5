#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A temporary folder that lives as long as the object; every file a test
// writes goes below it.
class TempDir
{
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes bytes to a file below the folder, making the sub-folders.
    QString write(const QString &name, const QByteArray &bytes) const;
    static QByteArray read(const QString &path);

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
