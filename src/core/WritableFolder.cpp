/*
 * Checks the session's AppDir on each call, an empty or missing one counting as not writable, and
 * returns a path without creating the fallback folder.
 */
#include "core/WritableFolder.h"

#include "core/ClientSession.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace core {

QString WritableAppPath(const QString &relativeName)
{
    const QString appDir = Session().AppDir;
    const QFileInfo folder(appDir);
    if (!appDir.isEmpty() && folder.isDir() && folder.isWritable())
        return Session().AppPath(relativeName);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(relativeName);
}

} // namespace core
