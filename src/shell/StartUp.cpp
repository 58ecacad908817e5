/*
 * Takes the program from its first line to the main window and holds the helpers for blocking work
 * that other windows can use as well. WinMain runs the steps in a fixed order, and a step that
 * fails or is refused ends the program with exit code 0. The steps hand their results on through
 * the shared Session object: AppDir comes first because the settings are read from it, then the
 * connection and build check, then the client identity the log-in uses. Blocking requests go
 * through RunOffUiThread, which keeps a local event loop running.
 */
#include "StartUp.h"

#include "ConnectionDialog.h"
#include "LoginDialog.h"
#include "IdleLock.h"
#include "MainWindow.h"
#include "ShellFactoryNames.h"
#include "RememberedLogin.h"
#include "RibbonCommands.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MachineIdentity.h"
#include "core/TransText.h"
#include "coreui/ClientData.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTranslator>

#include <exception>

namespace shell {

using core::Session;

namespace {

void LoadTranslations(QApplication &app)
{
    // Qt's own dialogs and buttons in Chinese.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        // Owned by the application, so an installed translator lives as long as it is in use; one
        // that finds no file is deleted at once.
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), folder))
            app.installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

void RunOffUiThread(const std::function<void()> &work)
{
    // The caller is blocked in a local event loop, not in a plain wait, so the function returns
    // only after the work is done while windows still repaint.
    QEventLoop loop;
    QThread *thread = QThread::create([work] {
        // An exception that left the thread function would terminate the program, so it is stopped
        // here. Callers that need to know about a failure must record it inside work.
        try {
            work();
        } catch (...) {
        }
    });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // A thread that has already finished needs no loop. If it finishes between this test and exec,
    // the quit call is still queued for this thread and ends the loop as soon as it runs.
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
}

void RunWithWait(QWidget *owner, const QString &text, const std::function<void()> &work)
{
    coreui::WaitWindow::on(owner, text);
    // Exceptions of the work do not come out of this call, so the wait window is taken down after
    // a failure too.
    RunOffUiThread(work);
    coreui::WaitWindow::off(owner);
}

void SendLogoutNotice(QWidget *owner)
{
    RunWithWait(owner, Session().WaitLogoutText, [] {
        core::HttpClient client;
        core::PostLogout(client);
    });
    // The token is cleared after the request has returned, whether or not the notice got through.
    DropEndedSession();
}

void DropEndedSession()
{
    // The server has ended the session: the pick lists and the next log-in
    // go without its token.
    Session().SessionToken.clear();
}

// Needs Session().AppDir, because config.ini is looked up there. The three connection names share
// one new GUID, which keeps them apart from those of another run.
void InitSession()
{
    core::ClientSession &session = Session();
    const QString guid = core::NewGuidText();
    const QString version = session.ClientVersionText();
    session.ConnDefConCfg = guid + QStringLiteral("_Pool_Clt_ConCfg_") + version;
    session.ConnDefGridCfg = guid + QStringLiteral("_Pool_Clt_GridCfg_") + version;
    session.ConnDefPrintCfg = guid + QStringLiteral("_Pool_Clt_PrintCfg_") + version;
    // The maker's web service and copyright texts are settings of the program folder.
    QSettings ini(ConfigIniPath(session.AppDir), QSettings::IniFormat);
    session.MakerSiteUrl = ini.value(QStringLiteral("Web/MakerSiteUrl")).toString().trimmed();
    // Several trailing slashes are all removed. A value of nothing but slashes ends up empty,
    // which ComputeClientIdentity treats as having no web service.
    while (session.MakerSiteUrl.endsWith(QLatin1Char('/')))
        session.MakerSiteUrl.chop(1);
    session.CopyrightShortText =
        ini.value(QStringLiteral("Web/CopyrightShortText"), QStringLiteral("版权所有 (C) 收款收据")).toString();
    // The default is built from the short text just read, so a changed short text carries over
    // when no long text is set.
    session.CopyrightLongText =
        ini.value(QStringLiteral("Web/CopyrightLongText"), QString(session.CopyrightShortText + QStringLiteral("，保留所有权利。")))
            .toString();
}

bool CheckSingleInstance(std::unique_ptr<QLockFile> &lock, const QString &lockFolder)
{
    const QString iniPath = ConfigIniPath(Session().AppDir);
    QSettings ini(iniPath, QSettings::IniFormat);
    const int moreSoft = ini.value(QStringLiteral("Other/MoreSoft"), 0).toInt();
    if (moreSoft != 0) {
        // One extra start is allowed, then the rule applies again.
        ini.setValue(QStringLiteral("Other/MoreSoft"), 0);
        // Written to disk at once, so that the next start already reads 0. This extra instance
        // returns without a lock and leaves the caller's pointer empty.
        ini.sync();
        return true;
    }
    QString folder = lockFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    auto file = std::make_unique<QLockFile>(QDir(folder).filePath(Session().ApplicationTitle() + QStringLiteral(".lock")));
    // Zero also switches off expiry by age, so an instance that runs for days keeps its lock.
    file->setStaleLockTime(0); // a lock left by a crashed instance is taken over
    if (!file->tryLock(0))
        return false;
    // The lock is released when the QLockFile is destroyed, so ownership moves to the caller, who
    // must keep it for as long as the program runs.
    lock = std::move(file);
    return true;
}

bool CheckDataFiles()
{
    const QString missing = coreui::FirstMissingLocalDb(Session().AppDir);
    if (missing.isEmpty())
        return true;
    if (missing == coreui::LocalDbFileName(coreui::LocalDb::ConCfg))
        coreui::ShowInfo(QStringLiteral("客户端连接配置文件丢失！"));
    else if (missing == coreui::LocalDbFileName(coreui::LocalDb::GridCfg))
        coreui::ShowInfo(QStringLiteral("客户端表格配置文件丢失！"));
    else
        coreui::ShowInfo(QStringLiteral("客户端打印配置文件丢失！"));
    return false;
}

BuildCheck CompareBuildNumbers(int clientBuild, int serverBuild)
{
    if (clientBuild == serverBuild)
        return BuildCheck::Equal;
    // For example, client 120 against server 125 gives ServerNewer, and 125 against 120 gives
    // ClientNewer.
    return clientBuild < serverBuild ? BuildCheck::ServerNewer : BuildCheck::ClientNewer;
}

void ComputeClientIdentity()
{
    QString address;
    QString description;
    const bool makerService = !Session().MakerSiteUrl.isEmpty();
    // The worker fills only the two local strings, and the session is written afterwards on the
    // calling thread. Capturing them by reference works because RunOffUiThread does not return
    // before the worker has ended. A lookup that throws leaves the remaining text empty.
    RunOffUiThread([&address, &description, makerService] {
        // Without a maker's web service there is no public address to ask for.
        address = makerService ? core::GetClientAddress() : core::ComposeClientAddress(core::GetLocalIp(), QString());
        description = core::GetClientDescription();
    });
    core::ClientSession &session = Session();
    session.loginclt = address + QLatin1Char(':') + QString::number(session.ServerPort);
    session.loginmachine = QStringLiteral("PC") + description;
}

void ShowUpdateAtStartup()
{
    // Without a registered update window nothing opens, and AcceptServerBuild still returns false.
    if (coreui::FactoryRegistry::has(factory::UpdateVersion))
        coreui::FactoryRegistry::invoke(factory::UpdateVersion, {{QStringLiteral("mode"), 2}}, nullptr);
}

void CreateClientData()
{
    // The client data sets the update values (the update program blocked until
    // the update window allows it) and checks the print database; a failure
    // there raises, and the start-up reports it.
    if (!coreui::ClientData::instance())
        new coreui::ClientData(qApp);
}

bool RunStartUpStep(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const std::exception &e) {
        coreui::ShowInfo(QStringLiteral("系统启动失败！详细信息：") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        coreui::ShowInfo(QStringLiteral("系统启动失败！"));
    }
    return false;
}

bool AcceptServerBuild()
{
    const core::ClientSession &session = Session();
    switch (CompareBuildNumbers(session.BuildNumber, session.SrvVersion)) {
    case BuildCheck::Equal:
        return true;
    case BuildCheck::ServerNewer:
        ShowUpdateAtStartup();
        return false;
    case BuildCheck::ClientNewer:
        coreui::ShowInfo(QStringLiteral(
            "您当前使用的客户端版本高于服务器版本，请使用在线升级或下载安装最新的服务器版本！"));
        return false;
    }
    return false;
}

void InstallIdleFilter()
{
    // A second call keeps the filter already installed, so input is not handled twice.
    if (!InputActivityFilter::instance())
        InputActivityFilter::install(new InputActivityFilter(nullptr, qApp));
}

int WinMain(int argc, char **argv, const std::function<void()> &registerWindows)
{
    QApplication::setApplicationName(QStringLiteral("receipt-client"));
    QApplication::setOrganizationName(QStringLiteral("receipt"));
    QApplication app(argc, argv);
    LoadTranslations(app);
    core::ClientSession &session = Session();
    // applicationDirPath needs the application object, and InitSession and the later file checks
    // need AppDir, so this order is fixed.
    session.AppDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
    InitSession();
    QApplication::setApplicationDisplayName(session.ApplicationTitle());
    // Every window of the program, dialogs included, shows the program's picture.
    QApplication::setWindowIcon(ProgramIcon(kProgramIconName));
    // When the connection or log-in dialog closes, no window is left open, which by default would
    // make Qt quit the application. The event loop below therefore ends only on an explicit quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (registerWindows)
        registerWindows();

    // Declared at function level so that the lock is held until WinMain returns.
    std::unique_ptr<QLockFile> instanceLock;
    if (!CheckSingleInstance(instanceLock))
        return 0;
    if (!CheckDataFiles())
        return 0;
    if (!RunStartUpStep([&session] {
            session.loginguid = core::NewGuidText();
            CreateClientData();
        }))
        return 0;
    InstallIdleFilter();

    {
        // The block destroys the dialog before the start goes on. Its result code is ignored:
        // ServerConnected in the session decides, as LoggedIn does after the log-in dialog.
        ConnectionDialog dialog(nullptr);
        dialog.setMode(0);
        dialog.exec();
    }
    if (!session.ServerConnected)
        return 0;
    if (!AcceptServerBuild()) {
        coreui::WaitForWorkers(5000);
        return 0;
    }
    ComputeClientIdentity();
    {
        LoginDialog dialog(nullptr);
        dialog.setLoginMode(LoginStartup);
        dialog.exec();
    }
    if (!session.LoggedIn)
        return 0;
    MainWindow mainWindow;
    coreui::CreateSharedWaitWindow();
    mainWindow.showMaximized();
    app.exec();
    // Workers are waited for before the shared wait window, the main window and the application
    // object go away.
    coreui::WaitForWorkers(5000);
    coreui::DestroySharedWaitWindow();
    return 0;
}

} // namespace shell
