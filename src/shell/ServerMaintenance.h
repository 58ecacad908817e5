#pragma once

#include "SntpClient.h"

#include <QString>
#include <functional>

class QWidget;

namespace core {
class HttpClient;
}

namespace shell {

// The maintenance commands of the ribbon tab "工具": the server refreshes,
// the local clock from a time server, and the server backup with its download
// for administrators. Each runs in a worker behind the wait window of the
// main window and reports its outcome in a message box.
class ServerMaintenance
{
public:
    // 0 views, 1 primary-key values, 2 pinyin codes, 3 the local clock.
    static void StartServerRefresh(int refreshFlag, QWidget *mainWindow);
    static void StartBackup(QWidget *mainWindow);

    // The requests, on the worker thread.
    static QString PostRefresh(core::HttpClient &client, int refreshFlag);
    // The server's message (empty on success) and the backup's server path.
    static QString PostBackup(core::HttpClient &client, QString *backupServerPath);
    // Empty on success, else "下载文件失败！"; the file is replaced only when complete.
    static QString DownloadBackupFile(core::HttpClient &client, const QString &serverPath, const QString &localPath);

    // Test seams: the clock setter (clock_settime by default) and the save
    // dialog (returns the chosen file or empty for Cancel).
    static void setClockSetter(ClockSetter setter);
    using SaveFileChooser = std::function<QString(QWidget *parent, const QString &proposedName)>;
    static void setSaveFileChooser(SaveFileChooser chooser);
};

} // namespace shell
