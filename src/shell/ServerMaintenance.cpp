/*
 * Runs the maintenance requests in workers and shows their outcome. Each Start method shares a
 * result between two lambdas: the worker fills it through one of the request methods, and afterOff
 * shows it. An empty text means success throughout, so a result begins as a failure text and only
 * a finished request replaces it. After a backup an administrator is offered the download, which
 * is a second worker started from the first one's afterOff. The clock setter and the save dialog
 * are process-wide and can be swapped.
 */
#include "ServerMaintenance.h"

#include "ShellSettings.h"
#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace shell {

namespace {

using core::T;

// The static is built on first use, so it is ready whenever it is asked for. Replace the setter
// only while no refresh runs, as PostRefresh reads it on the worker.
ClockSetter &ClockSetterRef()
{
    static ClockSetter setter = SetSystemClock;
    return setter;
}

ServerMaintenance::SaveFileChooser &ChooserRef()
{
    static ServerMaintenance::SaveFileChooser chooser;
    return chooser;
}

QString ChooseSaveFile(QWidget *parent, const QString &proposed)
{
    // With no chooser set the std::function is empty, and calling it would throw; the real dialog
    // is used instead.
    if (ChooserRef())
        return ChooserRef()(parent, proposed);
    return QFileDialog::getSaveFileName(parent, QString(), proposed);
}

} // namespace

// An empty setter brings back SetSystemClock.
void ServerMaintenance::setClockSetter(ClockSetter setter) { ClockSetterRef() = setter ? std::move(setter) : SetSystemClock; }

void ServerMaintenance::setSaveFileChooser(SaveFileChooser chooser) { ChooserRef() = std::move(chooser); }

QString ServerMaintenance::PostRefresh(core::HttpClient &client, int refreshFlag)
{
    // The local clock is set without a request to the program's server, so `client` is not used on
    // this path. `port` holds the default before the setting is split.
    if (refreshFlag == 3) {
        QString host;
        quint16 port = SntpClient::DefaultPort;
        SplitTimeServer(TimeServerHostSetting(), &host, &port);
        return SyncClockBySntp(host, ClockSetterRef(), port);
    }
    core::JsonBody body = core::RequestHead();
    body.addNumber(QStringLiteral("refreshflag"), refreshFlag);
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("XT_Refresh"), body);
    // A reply without "msg" did not say the refresh was done.
    if (!reply.Ok)
        return T("刷新失败！");
    // An empty "msg" is the server's sign of success; any other text is passed on for display.
    return reply.Result.text("msg").value_or(T("刷新失败！"));
}

QString ServerMaintenance::PostBackup(core::HttpClient &client, QString *backupServerPath)
{
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("op"), core::Session().OperatorName);
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("XT_BakMyData"), body);
    if (!reply.Ok)
        return T("备份失败！");
    // The path is taken even when "msg" reports a failure, so a caller has to look at the returned
    // text before using it.
    if (const auto file = reply.Result.text("backfile"); file && backupServerPath)
        *backupServerPath = *file;
    return reply.Result.text("msg").value_or(T("备份失败！"));
}

QString ServerMaintenance::DownloadBackupFile(core::HttpClient &client, const QString &serverPath,
                                              const QString &localPath)
{
    const QString failed = T("下载文件失败！");
    core::JsonBody body = core::RequestHead();
    body.addString(QStringLiteral("fileflag"), QStringLiteral("0"));
    body.addString(QStringLiteral("fileuid"), serverPath);
    const core::ServerReply reply = core::PostServerRequest(client, QStringLiteral("AA_GetFile"), body);
    if (!reply.Ok || !reply.Result.contains("filecontent"))
        return failed;
    const QByteArray content = reply.Result.base64("filecontent");
    // Empty content counts as a failure; otherwise the chosen file would be replaced by an empty
    // one.
    if (content.isEmpty() || localPath.isEmpty())
        return failed;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure at any
    // step of the chain leaves an earlier file of that name as it was. A short write is a failure
    // too.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return failed;
    return {};
}

void ServerMaintenance::StartServerRefresh(int refreshFlag, QWidget *mainWindow)
{
    // Both lambdas hold the pointer, so the text outlives this function for as long as either of
    // them needs it.
    auto result = std::make_shared<QString>(T("刷新失败！"));
    coreui::WorkerOptions options;
    options.waitText = T("正在刷新，请稍候......");
    options.afterOff = [result](QWidget *) {
        coreui::ShowInfo(result->isEmpty() ? T("刷新成功！") : *result);
    };
    // The client is made inside the worker function, so it is created, used and destroyed there.
    coreui::RunWindowWorker(mainWindow, options, [result, refreshFlag](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = PostRefresh(client, refreshFlag);
    });
}

namespace {

void StartBackupDownload(QWidget *mainWindow, const QString &serverPath)
{
    // The proposal is the file-name part of the server path, whichever separator it uses.
    QString proposed = serverPath;
    // Outside Windows QFileInfo splits at "/" only: "D:\bak\a.bak" would be proposed whole, while
    // after the replacement it gives "a.bak".
    proposed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    proposed = QFileInfo(proposed).fileName();
    const QString localPath = ChooseSaveFile(mainWindow, proposed);
    // Cancelling drops only the download; the backup stays on the server.
    if (localPath.isEmpty())
        return;
    auto result = std::make_shared<QString>(T("下载文件失败！"));
    coreui::WorkerOptions options;
    options.waitText = T("正在下载备份文件，请稍候......");
    options.afterOff = [result, localPath](QWidget *) {
        coreui::ShowInfo(result->isEmpty() ? T("下载成功！已下载到本机电脑上：") + localPath : *result);
    };
    coreui::RunWindowWorker(mainWindow, options, [result, serverPath, localPath](coreui::WorkerContext &) {
        // The whole backup travels in one reply: wait longer than for a normal request.
        core::HttpClient client(core::HttpClientSettings::LongLoad());
        *result = ServerMaintenance::DownloadBackupFile(client, serverPath, localPath);
    });
}

} // namespace

void ServerMaintenance::StartBackup(QWidget *mainWindow)
{
    // What the worker hands to afterOff. If it ends before setting `result`, the backup is
    // reported as failed.
    struct Outcome {
        QString result = T("备份失败！");
        QString serverPath;
    };
    auto outcome = std::make_shared<Outcome>();
    coreui::WorkerOptions options;
    options.waitText = T("正在备份数据，请稍候......");
    options.afterOff = [outcome](QWidget *owner) {
        if (!outcome->result.isEmpty()) {
            coreui::ShowInfo(outcome->result);
            return;
        }
        const QString done = T("备份成功！已备份到服务器电脑上：") + outcome->serverPath;
        // Other users get the same success text without the question about the download.
        if (!core::IsAdministrator(core::Session().rightname)) {
            coreui::ShowInfo(done);
            return;
        }
        if (coreui::ShowQuestion(done + T("\r\n\r\n\r\n是否将该备份文件下载到本机电脑上？")))
            StartBackupDownload(owner, outcome->serverPath);
    };
    coreui::RunWindowWorker(mainWindow, options, [outcome](coreui::WorkerContext &) {
        core::HttpClient client(core::HttpClientSettings::LongLoad());
        // PostBackup fills serverPath through the pointer before its return value is stored. If
        // the reply names no file, the path stays empty.
        outcome->result = PostBackup(client, &outcome->serverPath);
    });
}

} // namespace shell
