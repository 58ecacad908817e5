/*
 * Keeps the one session record and builds what depends on it: version texts, program paths and the
 * removal of the temporary folder. AppDir must be set before ClearTempFolder does anything.
 * Clearing goes through DeleteFolderTree, which empties a folder depth first and leaves the folder
 * itself to its caller.
 */
#include "core/ClientSession.h"

#include "core/AmountRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace core {

QString ClientSession::ClientVersionText() const
{
    return FormatOneDecimal(ClientVersion);
}

QString ClientSession::ApplicationTitle() const
{
    // 8.2 gives "8.2" but 9.0 would give "9", where ClientVersionText gives "9.0".
    return ProductTitle + QString::number(ClientVersion, 'g', 15);
}

QString ClientSession::AppPath(const QString &relativeName) const
{
    return QDir(AppDir).filePath(relativeName);
}

ClientSession &Session()
{
    static ClientSession session;
    return session;
}

QString MakeBaseUrl(const QString &host, const QString &portText, const QString &versionText)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + portText + QStringLiteral("/QVXSrv/") +
           versionText + QStringLiteral("/TServerMethods1/");
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

void DeleteFolderTree(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return;
    const QFileInfo root(folderPath);
    // A link to a folder is not a folder of ours: never walk into it.
    if (root.isSymLink() || !root.isDir())
        return;
    QDir dir(folderPath);
    // Hidden and system entries are listed too, since one left behind would make the later rmdir
    // of this folder fail.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Tested before isDir, which follows a link and would report its target folder.
        if (entry.isSymLink()) {
            // Remove the link itself; its target stays untouched.
            QFile::remove(path);
        } else if (entry.isDir()) {
            DeleteFolderTree(path);
            dir.rmdir(entry.fileName());
        } else {
            QFile::remove(path);
        }
    }
}

void ClearTempFolder()
{
    const ClientSession &session = Session();
    // With an empty AppDir the path below would be a relative "Tmp", taken from the working
    // directory.
    if (session.AppDir.isEmpty())
        return;
    const QString tmp = session.AppPath(QStringLiteral("Tmp"));
    const QFileInfo info(tmp);
    if (info.isSymLink()) {
        QFile::remove(tmp);
        return;
    }
    if (!info.isDir())
        return;
    DeleteFolderTree(tmp);
    QDir(session.AppDir).rmdir(QStringLiteral("Tmp"));
}

} // namespace core
