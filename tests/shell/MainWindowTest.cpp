/*
 * Drives the real main window against a reference server and checks what the operator would see:
 * captions, status panels, child windows with their tabs, refusals, the idle lock, changes of
 * operator, account set or server, and the exit. The global session, the factory registry and the
 * local databases are shared by all of it, so tests fill the session before they build a window
 * and take their factories out again. Dialogs are replaced by runner callbacks, and message boxes
 * are answered and recorded by a ScopedMessageAnswer that has to exist before the action that
 * asks. Session loads and exits finish in the event loop, so a signal spy is set up before the
 * step that starts them and is then waited on.
 */
#include "FakeIdleClock.h"
#include "ReferenceServer.h"

#include "shell/IdleLock.h"
#include "shell/LoginPickRequest.h"
#include "shell/LoginRequest.h"
#include "shell/MainWindow.h"
#include "shell/RibbonCommands.h"
#include "shell/ServerHandshake.h"
#include "shell/SessionLoad.h"
#include "shell/ShellFactoryNames.h"
#include "shell/ShellWindowFactories.h"
#include "shell/StartPage.h"
#include "shell/StartUp.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"
#include "support/RecordingHttpServer.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTabBar>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>

using shell::MainWindow;

namespace {

class MainWindowTest : public shelltest::ReferenceServerSuite
{
protected:
    void SetUp() override
    {
        ReferenceServerSuite::SetUp();
        ConnectSession();
    }
    void TearDown() override
    {
        // The registry outlives a single test. TearDown also runs after a failed ASSERT, so a
        // factory that holds references to a test's local counters cannot be called by the next
        // test.
        for (const char *name : {shell::factory::StaffList, shell::factory::CustomerList, shell::factory::StartPage})
            coreui::FactoryRegistry::remove(QString::fromLatin1(name));
        ReferenceServerSuite::TearDown();
    }

    // Logs in through the real request, as the log-in dialog would.
    static void LogIn(int accountId, int operatorId, const QString &password)
    {
        // PostLogin only returns an outcome; the fields are copied into the global session below
        // by hand. AccountSetName and OperatorName are not among them, so a test that looks at
        // those sets them itself.
        shell::LoginRequestInput input;
        input.accountId = accountId;
        input.chosenOperatorId = operatorId;
        input.password = password;
        input.loginguid = core::Session().loginguid;
        core::HttpClient client;
        const shell::LoginOutcome outcome = shell::PostLogin(client, core::Session().BaseUrl, input);
        // A failed ASSERT leaves only this helper. The session then stays logged out and the
        // calling test carries on, so its later failures may be mere consequences of this one.
        ASSERT_TRUE(outcome.loggedIn.has_value() && *outcome.loggedIn) << outcome.message.toStdString();
        core::ClientSession &s = core::Session();
        s.LoggedIn = true;
        s.accountid = accountId;
        s.opid = operatorId;
        s.SessionToken = outcome.sessionToken;
        s.rightname = outcome.rightname;
        s.rightdetail = outcome.rightdetail;
        s.leavemin = outcome.leavemin;
    }

    static void Show(MainWindow &window)
    {
        // The spy is connected before show, but its wait counts only signals that arrive while it
        // runs. The load must therefore finish in the event loop; one that ended inside show would
        // time out here.
        QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
        window.show();
        ASSERT_TRUE(loaded.wait(60000));
    }

};

// The demo company's first account set and its administrator.
constexpr int kAccountId = 1;
constexpr int kAdminId = 1;

TEST_F(MainWindowTest, OpensWithCaptionAndStatusFromTheSession)
{
    // These two names feed panels 3 and 4. The last panel joins the operator's name with the right
    // name returned by the log-in, which gives 管理员(管理员权限).
    core::Session().AccountSetName = QStringLiteral("演示账套");
    core::Session().OperatorName = QStringLiteral("管理员");
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    EXPECT_FALSE(window.timersOn()); // off from creation to the end of the first load
    Show(window);
    const core::ClientSession &s = core::Session();
    // The demo account set has no softname: the product title and version.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("收款收据8.2"));
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("就绪"));
    EXPECT_EQ(window.statusPanel(1)->text(), QStringLiteral("安装目录：") + s.AppDir);
    // Only the beginning is compared, up to the space after the date, because the rest of the text
    // depends on the day on which the test runs.
    EXPECT_TRUE(window.statusPanel(2)->text().startsWith(
        QStringLiteral("今天是：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')));
    EXPECT_EQ(window.statusPanel(3)->text(), QStringLiteral("演示账套"));
    EXPECT_EQ(window.statusPanel(4)->text(), QStringLiteral("管理员(管理员权限)"));
    EXPECT_TRUE(window.timersOn());
    EXPECT_FALSE(s.reg_name.isEmpty()); // the owner company was loaded
    EXPECT_EQ(s.DefaultCashier.isEmpty(), false);
    EXPECT_TRUE(answers.texts().isEmpty());
    // Commands of windows that are not part of the program stay disabled.
    EXPECT_FALSE(window.commandAction(QStringLiteral("B_Y_BillCx"))->isEnabled());
    EXPECT_TRUE(window.commandAction(QStringLiteral("B_S_Lock"))->isEnabled());
}

TEST_F(MainWindowTest, FirstLoadOpensTheStartPageWhichCountsButStaysOpen)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    shell::RegisterShellWindows();
    // With Yes as the standing answer, any question would let the action go ahead, so the empty
    // list of texts below proves that nothing was asked at all.
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    EXPECT_TRUE(coreui::FactoryRegistry::has(QString::fromLatin1(shell::factory::StartPage)));
    EXPECT_EQ(answers.texts(), QStringList());
    ASSERT_EQ(window.childWindowCount(), 1);
    ASSERT_EQ(window.windowTabs()->count(), 1);
    EXPECT_EQ(window.windowTabs()->tabText(0), QStringLiteral("导航窗口"));
    // Its tab's close button does nothing; "全部关闭" leaves it.
    emit window.windowTabs()->tabCloseRequested(0);
    window.closeAllChildWindows();
    // Widgets closed with deletion on close are destroyed by a posted event, and no event loop
    // runs at this point. Delivering those events by hand makes sure that a start page wrongly
    // marked for deletion would be gone before it is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 1);
    // With only the start page open the change of operator runs.
    int logins = 0;
    // The callback takes the place of the log-in dialog: it gets the mode and an exit flag, and
    // false means that nobody logged in. Counting its calls shows whether the change got past the
    // check for open child windows.
    window.setLoginRunner([&logins](int, bool *) {
        ++logins;
        core::Session().LoggedIn = false;
        return false;
    });
    window.changeOperator();
    EXPECT_EQ(logins, 1);
    // A later load does not open a second start page.
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    // The counter is 0 after the first load, so setting it to 1 marks the next load as a repeated
    // one. The load is started directly, without going through a change of operator or account
    // set.
    window.setSessionReloaded(1);
    window.StartSessionLoad();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(window.childWindowCount(), 1);
    // Work in the background may still be running for the start page, so it is waited for while
    // the window and the server connection still exist.
    coreui::WaitForWorkers(30000);
}

TEST_F(MainWindowTest, RefusalTextsThroughTheRealCommands)
{
    // The code given here is the browse right of the customer list. It matches neither command
    // below, so one is refused for the missing administrator right and the other for its own
    // missing code.
    core::Session().rightname = QStringLiteral("普通权限");
    core::Session().rightdetail = QStringLiteral("0100602");
    coreui::ScopedMessageAnswer answers;
    MainWindow window; // not shown: no session load needed
    // RunCommand is called directly, past the ribbon's action, so the right is checked even for a
    // command whose action is disabled. The two texts are recorded in the order of the calls.
    window.RunCommand(QStringLiteral("B_S_SysSet"));
    window.RunCommand(QStringLiteral("B_Y_BillCx"));
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"),
                           QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                                          "员工资料->收款查询中添加【浏览】权限！")}));
}

TEST_F(MainWindowTest, ChildWindowsOneTabEachAndTheChangeRefusal)
{
    // The rights are read from the local session, so an administrator's right name is enough here.
    // The window is never shown, and neither a log-in nor a session load is needed.
    core::Session().rightname = QStringLiteral("管理员权限");
    int made = 0;
    // A factory hands its widget back inside a QVariant as a plain QWidget pointer, the type the
    // window unpacks. The counter tells a newly made window from one that was only brought to the
    // front.
    auto factory = [&made](const QVariantMap &, QWidget *) {
        ++made;
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return QVariant::fromValue<QWidget *>(w);
    };
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::StaffList), factory);
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::CustomerList), factory);
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    EXPECT_TRUE(window.commandAction(QStringLiteral("B_B_StaffList"))->isEnabled());
    window.RunCommand(QStringLiteral("B_B_StaffList"));
    window.RunCommand(QStringLiteral("B_B_StaffList")); // only brings it to the front
    window.RunCommand(QStringLiteral("B_B_CustomerList"));
    // Three commands make two windows: the second call for the staff list finds its window open
    // and does not reach the factory.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(window.childWindowCount(), 2);
    ASSERT_EQ(window.windowTabs()->count(), 2);
    EXPECT_EQ(window.windowTabs()->tabText(0), QStringLiteral("员工目录"));
    EXPECT_EQ(window.windowTabs()->tabText(1), QStringLiteral("客户目录"));

    int logins = 0;
    window.setLoginRunner([&logins](int, bool *) {
        ++logins;
        return false;
    });
    // Two children other than the start page are open, so the change is refused with a message
    // before the log-in runner is called. The standing answer Yes does not get it any further.
    window.changeOperator();
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")});

    // Selecting a tab brings its window to the front.
    window.windowTabs()->setCurrentIndex(0);
    // The factory set no title, so 员工目录 was given to the widget by the main window when it opened
    // the child.
    EXPECT_EQ(window.workArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("员工目录"));
    // A closed window takes its tab with it.
    window.workArea()->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 1);
    ASSERT_EQ(window.windowTabs()->count(), 1);
    EXPECT_EQ(window.windowTabs()->tabText(0), QStringLiteral("客户目录"));
    // No start page is open here, so closing all children leaves neither a window nor a tab.
    window.closeAllChildWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 0);
    EXPECT_EQ(window.windowTabs()->count(), 0);
}

TEST_F(MainWindowTest, IdleLockAtItsBoundaryHidesTheWorkAndReloads)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    // Set after LogIn, which writes the server's own value into the same field. Five minutes are
    // 300,000 milliseconds on the clock used below.
    core::Session().leavemin = 5;
    qint64 now = 1000;
    // The clock reads the time through a pointer to the local variable, so raising that variable
    // lets minutes pass without waiting. The variable must outlive the filter.
    auto *filter = new shell::InputActivityFilter(new shelltest::FakeIdleClock(&now));
    shell::InputActivityFilter::install(filter);
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    Show(window);
    // Puts the last input at 1000, so that the idle time below is exactly what is added to the
    // clock afterwards.
    filter->touch();

    QList<int> modes;
    // Both flags start with the value that must not come out, so the test fails as well if the
    // runner is never called.
    bool workVisibleWhileLocked = true;
    bool timersDuringLock = true;
    // The runner is called inside the lock, the only moment at which the hidden work area and the
    // stopped timers can be observed. It records them first and only then logs in again.
    window.setLoginRunner([&](int mode, bool *) {
        modes << mode;
        workVisibleWhileLocked = window.centralWidget()->isVisible();
        timersDuringLock = window.timersOn();
        // A second lock opened from here would call this runner again and add another mode, which
        // the comparison with a single entry below would catch.
        window.lockClient(); // F12 while locked opens no second lock
        core::Session().LoggedIn = true;
        return true;
    });
    // The idle time is now 299,999 milliseconds, one short of the limit. The next step brings it
    // to 300,000 and the lock must start, so reaching the limit is enough and it need not be
    // exceeded.
    now += 299'999;
    window.checkIdleLock();
    EXPECT_TRUE(modes.isEmpty());
    now += 1;
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    window.checkIdleLock();
    EXPECT_EQ(modes, QList<int>{shell::LoginLock});
    EXPECT_FALSE(workVisibleWhileLocked);
    EXPECT_FALSE(timersDuringLock);
    EXPECT_TRUE(window.centralWidget()->isVisible());
    // The work area is visible again as soon as the lock returns, but the reload is still under
    // way then. The timers are checked only after it has finished.
    ASSERT_TRUE(loaded.wait(60000)); // the session is reloaded, the timers come back
    EXPECT_TRUE(window.timersOn());
    EXPECT_EQ(window.sessionReloaded(), 1);

    core::Session().leavemin = 0; // never
    // This is more than two and a half hours without input. With the limit at 0 the check still
    // must not lock, so the list keeps the one entry from before.
    now += 10'000'000;
    window.checkIdleLock();
    EXPECT_EQ(modes.size(), 1);
    // The filter is taken out of use before it is deleted, so that no later event or idle check
    // can reach a destroyed object.
    shell::InputActivityFilter::install(nullptr);
    delete filter;
}

TEST_F(MainWindowTest, CancelledChangeOfOperatorKeepsTheIdleLockOn)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    // The rights are remembered before the change, since the dialog works on the same global
    // session and a cancel has to leave the old operator's rights in it.
    const QString rights = core::Session().rightname;
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    Show(window);
    // Returns false without touching the exit flag: an ordinary cancel. The session on the server
    // has not ended, so the window has to set LoggedIn back to true and start its timers again.
    window.setLoginRunner([](int mode, bool *) {
        EXPECT_EQ(mode, shell::LoginChangeOperator);
        core::Session().LoggedIn = false; // cancelled
        return false;
    });
    window.changeOperator();
    EXPECT_TRUE(window.timersOn());
    EXPECT_TRUE(core::Session().LoggedIn);
    EXPECT_EQ(core::Session().rightname, rights);
}

// A change of operator whose log-in was logged out again (its new password
// never set) has no session to go back to: leaving it leaves the program.
TEST_F(MainWindowTest, ChangeOfOperatorLeftAfterItsSessionEndedEndsTheProgram)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    Show(window);
    // An empty notice keeps the exit from sending a log-out to the server, which is not what is
    // tested here.
    window.setLogoutNotice([] {});
    // The result is false, as with a cancel, but the exit flag is set too. That flag makes the
    // window leave through its normal exit and keeps it from restoring the operator who was there
    // before.
    window.setLoginRunner([](int mode, bool *exitRequested) {
        EXPECT_EQ(mode, shell::LoginChangeOperator);
        core::Session().LoggedIn = false;
        *exitRequested = true;
        return false;
    });
    bool finished = false;
    // Replaces the last step of the exit, which would otherwise end the program and with it the
    // test process. The flag shows that the exit got that far.
    window.setFinishExit([&finished] { finished = true; });
    QSignalSpy exited(&window, &MainWindow::exitFinished);
    window.changeOperator();
    ASSERT_TRUE(exited.wait(60000));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(core::Session().LoggedIn);
}

TEST_F(MainWindowTest, ChangeOfAccountSetSendsTheLogOutNoticeFirst)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    QStringList order;
    // The notice and the log-in write into one list, so their order and their number are checked
    // together. The popup is looked up inside the notice because its text is only that of the
    // log-out while the notice runs.
    window.setLogoutNotice([&order, &window] {
        // The notice shows its own wait text, not the load's.
        const coreui::WaitPopup *wait = coreui::WaitWindow::windowFor(&window);
        order << (wait ? wait->textLabel()->text() : QStringLiteral("no wait window"));
    });
    window.setLoginRunner([&order](int mode, bool *) {
        order << QString::number(mode);
        core::Session().LoggedIn = true;
        return true;
    });
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    window.changeAccountSet();
    // Exactly two entries are expected: the wait text seen by the notice, and after it the mode
    // passed to the log-in, written as a number.
    EXPECT_EQ(order, (QStringList{QStringLiteral("正在关闭当前账套，请稍候......"), QStringLiteral("4")}));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定更换账套？更换前将自动关闭当前账套！")});
    EXPECT_TRUE(loaded.wait(60000));
}

// The log-out notice of a change of account set or server ends the session on
// the server, which the notice itself still names; the client drops its token
// with it, so that neither the log-in's pick lists nor the log-in carry it.
TEST_F(MainWindowTest, TheLogOutOfAChangeOfAccountSetDropsTheEndedSession)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    // The relay passes each request on to the reference server and keeps a copy. Only the port in
    // the session's base address is changed, so from here on the client talks to the server
    // through it.
    testsupport::RecordingHttpServer relay;
    testsupport::RelayTo(relay, s_server->port());
    QUrl base(core::Session().BaseUrl);
    base.setPort(relay.port());
    core::Session().BaseUrl = base.toString();
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);

    // The account set comes first. Its runner reports no log-in and its token is dropped, so the
    // second round has to log in again before it can change the server.
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "修改服务器配置" : "更换账套");
        if (server) {
            LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
            window.setConnectRunner([] {
                core::Session().SrvVersion = 2023090101; // the client's own build
                return false;
            });
        }
        // The token is taken before the change because the session no longer has it afterwards.
        // The recording is emptied after the log-in, so only requests caused by the change are
        // counted.
        const std::string bearer = "Bearer " + core::Session().SessionToken.toStdString();
        relay.clearRequests();
        std::vector<testsupport::RecordedRequest> atLogin;
        window.setLoginRunner([&relay, &atLogin](int, bool *) {
            // What the log-in dialog reads before the operator logs in.
            core::HttpClient client;
            core::MemTable rows;
            shell::PostGetLoginData(client, core::Session().BaseUrl, rows, 0, 0, shell::PopupAccountSets,
                                    shell::LoginPopupCondition(shell::PopupAccountSets, QStringLiteral(" 1=1")));
            // The list is copied inside the runner, right after the pick list was read. Requests
            // that follow the log-in cannot enter the count of two.
            atLogin = relay.requests();
            return false;
        });
        server ? window.changeServerSettings() : window.changeAccountSet();
        // The first request is the log-out notice, which still carries the old token so that the
        // server knows which session to end. The second is the pick list, which must carry none.
        ASSERT_EQ(atLogin.size(), 2u);
        EXPECT_NE(atLogin[0].body().indexOf("\"loginstatus\":\"-1\""), -1);
        EXPECT_EQ(atLogin[0].header("Authorization"), bearer);
        EXPECT_FALSE(atLogin[1].hasHeader("Authorization"));
        EXPECT_TRUE(core::Session().SessionToken.isEmpty());
    }
    // The relay is local to this test, so requests still running are allowed to finish before it
    // goes away.
    coreui::WaitForWorkers(30000);
}

TEST_F(MainWindowTest, TheStartPageIsReadAgainAfterAChangeOfAccountSetOrServer)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    shell::RegisterShellWindows();
    // QFile::copy neither creates folders nor overwrites a file, so the folder is made first and
    // the template must not be there yet.
    QDir().mkpath(m_folder.filePath(QStringLiteral("Navigator")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RECEIPT_SOURCE_DIR "/resources/app/Navigator/template.html"),
                            m_folder.filePath(QStringLiteral("Navigator/template.html"))));
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    // The first load has opened the page. The pointer stays usable through both changes because
    // the start page is not closed with the other children; if it were replaced, the spy below
    // would hear nothing.
    auto *page = window.findChild<shell::StartPage *>();
    ASSERT_NE(page, nullptr);
    // The page's first reading has to end before its file is removed. Otherwise it could write the
    // file again and pass for the reading that the change should cause.
    coreui::WaitForWorkers(30000);
    window.setLogoutNotice([] {});
    // The log-in opens a new session: the one logged out is gone.
    window.setLoginRunner([](int, bool *) {
        LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
        return true;
    });
    // The page file is rewritten from the new session's answers, and shown.
    QFile::remove(shell::StartPage::PagePath());
    QSignalSpy pageLoads(page, &shell::StartPage::loadFinished);
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    window.changeAccountSet();
    ASSERT_TRUE(loaded.wait(60000));
    // The page may have finished while the session load was awaited. A spy's wait returns true
    // only for a new signal, so the count is looked at first.
    ASSERT_TRUE(pageLoads.count() > 0 || pageLoads.wait(60000));
    EXPECT_TRUE(QFile::exists(shell::StartPage::PagePath()));
    // Looks for a notice from the demo data in the text shown, since a file that exists and a
    // finished load would also fit a page without content.
    EXPECT_TRUE(page->browser()->toPlainText().contains(QStringLiteral("关于调整收款时间的通知")));

    // The same after a change of server settings.
    window.setConnectRunner([] {
        core::Session().SrvVersion = 2023090101; // the client's own build
        return true;
    });
    // Both spies still hold the signals of the first change. Without clearing them the count
    // checks below would pass before anything was read again.
    pageLoads.clear();
    loaded.clear();
    window.changeServerSettings();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(60000));
    ASSERT_TRUE(pageLoads.count() > 0 || pageLoads.wait(60000));
    EXPECT_TRUE(page->browser()->toPlainText().contains(QStringLiteral("关于调整收款时间的通知")));
    coreui::WaitForWorkers(30000);
}

TEST_F(MainWindowTest, ExitAsksRemovesTmpWithoutFollowingLinks)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    const QString tmp = m_folder.filePath(QStringLiteral("Tmp"));
    // The folder gets a nested file and a link to a directory outside it, so its removal has to go
    // into real subfolders but must treat the link as an entry of its own.
    QDir().mkpath(tmp + QStringLiteral("/sub"));
    QFile(tmp + QStringLiteral("/sub/a.txt")).open(QIODevice::WriteOnly);
    // A separate temporary folder is the link's target. If the removal followed the link, keep.txt
    // would be deleted along with the contents of Tmp.
    testsupport::TempDir outside;
    const QString kept = outside.write(QStringLiteral("keep.txt"), "keep");
    QFile::link(outside.path(), tmp + QStringLiteral("/link"));

    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    MainWindow window;
    Show(window);
    int logouts = 0;
    window.setLogoutNotice([&logouts] { ++logouts; });
    bool finished = false;
    // The local databases are closed before the program ends (an update
    // program started then may replace them).
    const QSqlDatabase grid = coreui::LocalConnection(coreui::LocalDb::GridCfg);
    // The connection has to be open at this point, otherwise finding it gone at the end would
    // prove nothing. Its name is captured by value and looked up in Qt's list of connections
    // during the last step of the exit.
    ASSERT_TRUE(grid.isOpen());
    const QString gridConnection = grid.connectionName();
    bool gridOpenAtTheEnd = true;
    window.setFinishExit([&finished, &gridOpenAtTheEnd, gridConnection] {
        finished = true;
        gridOpenAtTheEnd = QSqlDatabase::contains(gridConnection);
    });
    // The answer is No, so the close is refused. The count of one log-out checked at the end also
    // covers this attempt: a refused exit must not have logged the operator out.
    window.close();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_TRUE(window.isVisible()); // No: the window stays and the idle lock works again
    EXPECT_TRUE(window.timersOn());
    EXPECT_FALSE(window.exiting());

    // The same object now answers Yes for the second attempt. It keeps the first question in its
    // list, so the texts are not compared again.
    answers.setAnswer(QMessageBox::Yes);
    QSignalSpy exited(&window, &MainWindow::exitFinished);
    window.close();
    // The exit goes on after close has returned, so the folder, the connection and the log-out are
    // checked only once its signal has arrived.
    ASSERT_TRUE(exited.wait(60000));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(gridOpenAtTheEnd);
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_TRUE(QFile::exists(kept));
}

// A child window's own close ("退出", Esc) closes its MDI window and its tab;
// the command then makes a new window instead of showing an empty frame.
struct ChildCloseCase
{
    const char *name;
    const char *command;
    const char *caption;
    const char *closeButton; // null: Esc
};

// Prints the case by its name; the default output would be the bytes of four pointers, which
// differ from run to run.
void PrintTo(const ChildCloseCase &c, std::ostream *out)
{
    *out << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter is added with
// WithParamInterface. TestWithParam would bring in that base a second time.
class ChildWindowCloseTest : public MainWindowTest, public ::testing::WithParamInterface<ChildCloseCase>
{
};

TEST_P(ChildWindowCloseTest, OwnCloseTakesTheFrameAndTheTab)
{
    const ChildCloseCase &c = GetParam();
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    core::Session().rightname = QStringLiteral("管理员权限");
    shell::RegisterShellWindows();
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    window.activateWindow();
    // Key presses and focus depend on an active window, so the test does not go on until the
    // window system has activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const int before = window.childWindowCount(); // the start page
    // The second round runs the same command after the close. A frame or tab left over from the
    // first round would keep the count from rising by one or leave the window without a child
    // widget.
    for (int round = 0; round < 2; ++round) {
        window.RunCommand(QString::fromLatin1(c.command));
        ASSERT_EQ(window.childWindowCount(), before + 1);
        QMdiSubWindow *frame = window.workArea()->activeSubWindow();
        ASSERT_NE(frame, nullptr);
        QWidget *child = frame->widget();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(window.windowTabs()->tabText(window.windowTabs()->currentIndex()), QString::fromUtf8(c.caption));
        // The short wait runs the event loop so that loading can begin, then the workers are
        // waited for, and processing the events delivers their results. Closing before that would
        // test a window that is still being filled.
        QTest::qWait(50); // its first page or text loads
        coreui::WaitForWorkers(30000);
        QCoreApplication::processEvents();
        if (c.closeButton) {
            auto *button = child->findChild<QPushButton *>(QString::fromLatin1(c.closeButton));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            // The key is sent straight to one widget. It goes to the one with the focus inside the
            // child, as a real key press would; if nothing there has had the focus, the child
            // itself gets it.
            QWidget *focus = child->focusWidget() ? child->focusWidget() : child;
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.childWindowCount(), before) << "round " << round;
        // Every remaining tab is looked at, not only the current one, because a stale tab could
        // stay behind in the strip after another became current.
        for (int i = 0; i < window.windowTabs()->count(); ++i)
            EXPECT_NE(window.windowTabs()->tabText(i), QString::fromUtf8(c.caption));
    }
    coreui::WaitForWorkers(30000);
}

INSTANTIATE_TEST_SUITE_P(
    ShellChildren, ChildWindowCloseTest,
    ::testing::Values(ChildCloseCase{"SystemLogCloseButton", "B_S_SysLog", "系统日志", "closeButton"},
                      ChildCloseCase{"SystemLogEscape", "B_S_SysLog", "系统日志", nullptr},
                      ChildCloseCase{"UpdateLogEscape", "B_M_Updatelog", "升级日志", nullptr}),
    [](const ::testing::TestParamInfo<ChildCloseCase> &info) { return std::string(info.param.name); });

// A child that refuses its close keeps its frame and its tab.
TEST_F(MainWindowTest, ChildThatRefusesItsCloseKeepsItsFrame)
{
    core::Session().rightname = QStringLiteral("管理员权限");
    // Refuses or accepts its close according to a flag, so the same widget can be tried in both
    // states.
    class Refusing : public QWidget
    {
    public:
        bool refuse = true;

    protected:
        void closeEvent(QCloseEvent *event) override { event->setAccepted(!refuse); }
    };
    // A QPointer becomes null when its widget is destroyed. After the refused closes it still has
    // to be usable, because the flag is changed through it.
    QPointer<Refusing> made;
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::StaffList),
                                 [&made](const QVariantMap &, QWidget *) {
                                     made = new Refusing;
                                     return QVariant::fromValue<QWidget *>(made.data());
                                 });
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    window.RunCommand(QStringLiteral("B_B_StaffList"));
    ASSERT_EQ(window.childWindowCount(), 1);
    ASSERT_TRUE(made);
    // The close starts at the child, not at its frame. The main window has to wait for the child's
    // answer; removing the frame or the tab beforehand would lose a window that stays open.
    made->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 1);
    EXPECT_EQ(window.windowTabs()->count(), 1);
    window.workArea()->subWindowList().first()->close(); // the frame's close asks the child too
    EXPECT_EQ(window.childWindowCount(), 1);
    made->refuse = false;
    // With the flag cleared the same call takes the child, its frame and its tab away, so the
    // earlier result came from the refusal and not from a close that had no effect.
    made->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 0);
    EXPECT_EQ(window.windowTabs()->count(), 0);
}

// After a change of server the builds are compared as at start-up; a
// cancelled connection dialog leaves the old server and compares nothing.
struct ServerChangeCase {
    const char *name;
    // What the connection dialog returns. False means cancelled, and then the build in the next
    // field must not be compared even though the session already holds it.
    bool connected;
    int serverBuild; // the client runs 2023090101
    // True when the change ends in a log-in; false when it ends in the exit of the program.
    bool logsInAgain;
    // The modes with which the update window is opened, in order; empty when it must not open.
    QList<int> updateModes;
    QStringList shown; // after the question
};

void PrintTo(const ServerChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class ChangeOfServerTest : public MainWindowTest, public ::testing::WithParamInterface<ServerChangeCase>
{
protected:
    void TearDown() override
    {
        // The factory added by the test holds a reference to its local list, and the general
        // clean-up does not know this name.
        coreui::FactoryRegistry::remove(QString::fromLatin1(shell::factory::UpdateVersion));
        MainWindowTest::TearDown();
    }
};

TEST_P(ChangeOfServerTest, ComparesTheBuildsOfTheNewServer)
{
    const ServerChangeCase &c = GetParam();
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    QList<int> updateModes;
    // Stands in for the update window. It only notes the mode it was asked for and returns no
    // widget, so the change goes on as if the window had been closed at once.
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::UpdateVersion),
                                 [&updateModes](const QVariantMap &args, QWidget *) {
                                     updateModes << args.value(QStringLiteral("mode")).toInt();
                                     return QVariant();
                                 });
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    QStringList order;
    window.setLogoutNotice([&order] { order << QStringLiteral("logout"); });
    window.setConnectRunner([&order, &c] {
        order << QStringLiteral("connect");
        core::Session().SrvVersion = c.serverBuild; // kept even by a failed attempt
        return c.connected;
    });
    window.setLoginRunner([&order](int mode, bool *) {
        order << QString::number(mode);
        core::Session().LoggedIn = true;
        return true;
    });
    bool finished = false;
    window.setFinishExit([&finished] { finished = true; });
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    QSignalSpy exited(&window, &MainWindow::exitFinished);
    window.changeServerSettings();
    // The old session is logged out before the connection dialog opens, whatever comes of it. Then
    // follows either the log-in mode or a second notice, which belongs to the exit.
    QStringList expectedOrder{QStringLiteral("logout"), QStringLiteral("connect")};
    if (c.logsInAgain) {
        expectedOrder << QString::number(shell::LoginChangeAccountSet);
        EXPECT_TRUE(loaded.wait(60000));
        EXPECT_FALSE(window.exiting());
    } else {
        expectedOrder << QStringLiteral("logout"); // the exit's own notice
        ASSERT_TRUE(exited.wait(60000));
        EXPECT_TRUE(finished);
    }
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(updateModes, c.updateModes);
    // The question is expected first in every case, and any message of the case after it. An
    // unexpected box would make the list too long.
    EXPECT_EQ(answers.texts(),
              QStringList{QStringLiteral("是否确定更改服务器配置？更换前将自动关闭当前账套！")} + c.shown);
}

// With the client at 2023090101, a server at 2023090102 opens the update window in mode 2 and ends
// the program. A server at 2023090100 shows the message and ends it too. The last row also has
// 2023090102 but was cancelled, so it goes straight to the log-in.
INSTANTIATE_TEST_SUITE_P(
    Builds, ChangeOfServerTest,
    ::testing::Values(ServerChangeCase{"Equal", true, 2023090101, true, {}, {}},
                      ServerChangeCase{"ServerNewer", true, 2023090102, false, {2}, {}},
                      ServerChangeCase{"ClientNewer", true, 2023090100, false, {},
                                       {QStringLiteral("您当前使用的客户端版本高于服务器版本，请使用在线升级或下载"
                                                       "安装最新的服务器版本！")}},
                      ServerChangeCase{"CancelledKeepsTheOldServer", false, 2023090102, true, {}, {}}),
    [](const ::testing::TestParamInfo<ServerChangeCase> &info) { return std::string(info.param.name); });

// The status panels stay readable: the minimum width grows with their texts,
// within the screen.
TEST(MainWindowWidth, ReadableWidthFollowsThePanelTexts)
{
    struct Case {
        QList<int> textWidths;
        int screenWidth;
        int expected;
    };
    // In the first row (200 + 12) / 0.3 is about 707 and (100 + 12) / 0.15 about 747, both under
    // 835. In the second 412 / 0.3 = 1373.3 is rounded up to 1374. In the last, 1374 is first cut
    // to the screen's 800 and then raised to 835, so the plain minimum wins over the screen.
    const QList<Case> cases{
        {{30, 2000, 200, 100, 100}, 1920, 835},              // short texts: the plain minimum; the path does not count
        {{30, 0, 400, 100, 100}, 1920, 1374},                // (400 + 12) / 0.3
        {{30, 0, 200, 300, 100}, 1920, 1920}, // (300 + 12) / 0.15 = 2080, capped by the screen
        {{100, 0, 200, 100, 100}, 1920, 1120},               // (100 + 12) / 0.1
        {{30, 0, 400, 100, 100}, 800, 835},                  // a small screen never goes below the plain minimum
    };
    for (const Case &c : cases)
        EXPECT_EQ(shell::ReadableMainWindowWidth(c.textWidths, c.screenWidth), c.expected) << c.textWidths.at(2);
}

TEST_F(MainWindowTest, LongAccountSetNameWidensTheMinimum)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    Show(window);
    const int plain = window.minimumWidth();
    EXPECT_GE(plain, 835);
    core::Session().AccountSetName = QStringLiteral("一个名字很长很长的账套，用来检查状态栏的宽度");
    // Changing the session alone leaves the panels as they were. This call writes their texts
    // again and with them sets the new minimum width.
    window.ShowSessionStatus();
    // The expected width is worked out from the panels' own fonts and texts and the current
    // screen, so the check does not depend on the fonts of the machine.
    QList<int> widths;
    for (int i = 0; i < 5; ++i)
        widths << window.statusPanel(i)->fontMetrics().horizontalAdvance(window.statusPanel(i)->text());
    EXPECT_EQ(window.minimumWidth(), shell::ReadableMainWindowWidth(widths, window.screen()->availableGeometry().width()));
    // The folder's path does not count towards the minimum width and may be cut off in its panel,
    // so the tooltip has to carry it in full.
    EXPECT_EQ(window.statusPanel(1)->toolTip(), core::Session().AppDir);
}

// Every command with a right, through the ribbon's own action: granted exactly
// its code it runs; with every other code but its own it shows its refusal.
TEST_F(MainWindowTest, EveryCommandChecksItsOwnRight)
{
    // One command with the right it needs. The menu and action names are the parts that are filled
    // into its refusal text.
    struct Case {
        const char *command;
        const char *code; // null: administrators only
        const char *menu;
        const char *action;
    };
    // In these rows a code ending in 2 goes with 浏览 and one ending in 3 with 新增. The three
    // commands for a new bill share the code 0101302.
    const QList<Case> cases{
        {"B_B_BaseList", "0100102", "系统字典", "浏览"},
        {"B_B_DepartmentList", "0100202", "部门目录", "浏览"},
        {"B_B_StaffList", "0100302", "员工目录", "浏览"},
        {"B_B_CustomerType", "0100502", "客户分类", "浏览"},
        {"B_B_CustomerList", "0100602", "客户目录", "浏览"},
        {"B_B_CustomerInput", "0100703", "导入客户", "新增"},
        {"B_B_GoodsType", "0100802", "产品分类", "浏览"},
        {"B_B_GoodsList", "0100902", "产品目录", "浏览"},
        {"B_B_Input_GoodsInfo", "0101103", "导入产品资料", "新增"},
        {"B_B_Input_GoodsPic1", "0101203", "导入产品图文", "新增"},
        {"B_B_ChargeModal", "0102502", "产品模板", "浏览"},
        {"B_Y_NewPl", "0101302", "收据开单", "浏览"},
        {"B_Y_NewYmx", "0101302", "收据开单", "浏览"},
        {"B_Y_NewWmx", "0101302", "收据开单", "浏览"},
        {"B_Y_Input_Bill", "0101403", "导入收据", "新增"},
        {"B_Y_BillCx", "0101502", "收款查询", "浏览"},
        {"B_Y_BillMxTj", "0101602", "收据明细统计", "浏览"},
        {"B_Y_BillHzTj", "0101702", "收据汇总统计", "浏览"},
        {"B_O_Jsb", "0101802", "记事本", "浏览"},
        {"B_O_Nbgg", "0101902", "内部公告", "浏览"},
        {"B_O_Dypz", "0102002", "打印配置", "浏览"},
        {"B_T_Bfsj", "0102103", "备份数据", "新增"},
        {"B_S_SysSet", nullptr, nullptr, nullptr},
        {"B_S_SysLog", nullptr, nullptr, nullptr},
    };
    QStringList allCodes;
    for (const Case &c : cases) {
        if (c.code)
            allCodes << QString::fromLatin1(c.code);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const shell::RibbonCommand *command = shell::FindRibbonCommand(QString::fromLatin1(c.command));
        ASSERT_NE(command, nullptr);
        int runs = 0;
        // The kind decides what the factory must return: a child window command needs a widget to
        // put into its frame, the others only have to be called.
        const bool child = command->kind == shell::CommandKind::ChildWindow;
        // Replaces the factory under the command's own name before the window is built. It counts
        // the calls, so a refusal can be told from a command that ran.
        coreui::FactoryRegistry::add(command->factory, [&runs, child](const QVariantMap &, QWidget *) {
            ++runs;
            if (!child)
                return QVariant();
            auto *w = new QWidget;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return QVariant::fromValue<QWidget *>(w);
        });
        core::Session().rightname = QStringLiteral("收款员");
        const QString ownCode = c.code ? QString::fromLatin1(c.code) : QString();
        QStringList others = allCodes;
        // All copies of the code are removed. For B_Y_NewPl that is three entries, since the other
        // two new bill commands bring the same one; a single one left over would grant the right.
        // A command for administrators only keeps the full list and must still be refused.
        others.removeAll(ownCode);
        core::Session().rightdetail = others.join(QLatin1Char(','));
        coreui::ScopedMessageAnswer answers(QMessageBox::No);
        {
            MainWindow window;
            QAction *action = window.commandAction(QString::fromLatin1(c.command));
            ASSERT_NE(action, nullptr);
            // Triggering a disabled action does nothing and would look like a command that did not
            // run, so the action has to be enabled first.
            ASSERT_TRUE(action->isEnabled());
            action->trigger();
            EXPECT_EQ(runs, 0);
            const QString refusal =
                c.code ? QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->") +
                             QString::fromUtf8(c.menu) + QStringLiteral("中添加【") + QString::fromUtf8(c.action) +
                             QStringLiteral("】权限！")
                       : QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！");
            EXPECT_EQ(answers.texts(), QStringList{refusal});

            // The same window is used again after the rights have changed in the session. The
            // second trigger works only if the right is read at each call and not once when the
            // window is built.
            answers.clear();
            if (c.code)
                core::Session().rightdetail = ownCode;
            else
                core::Session().rightname = QStringLiteral("管理员权限");
            action->trigger();
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        }
        // The factory refers to this round's counter, so it is removed before the round ends. By
        // then the window is gone, as the inner block destroyed it.
        coreui::FactoryRegistry::remove(command->factory);
        coreui::WaitForWorkers(30000);
    }
}

// A new bill that copies: a window that is not open is made and copies by
// itself; an open one is brought to the front and told to copy once.
TEST_F(MainWindowTest, OpenNewBillAndCopyCopiesOnlyIntoAnOpenWindow)
{
    core::Session().rightname = QStringLiteral("管理员权限");
    QList<int> madeKinds;
    // Keeps what the session says while the factory runs. The kind must be in the session before
    // the window is made and not only in the arguments, so both are recorded and compared.
    QList<int> kindsAtCreation;
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::NewBill),
                                 [&madeKinds, &kindsAtCreation](const QVariantMap &args, QWidget *) {
                                     madeKinds << args.value(QStringLiteral("kind")).toInt();
                                     kindsAtCreation << core::Session().NewBillKind;
                                     auto *w = new QWidget;
                                     w->setAttribute(Qt::WA_DeleteOnClose);
                                     return QVariant::fromValue<QWidget *>(w);
                                 });
    QList<QPair<int, QString>> copies;
    // The copy is a factory of its own that gets the open window as its target. The target's title
    // is noted to show that the right one of the two bill windows was told to copy.
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::NewBillCopy),
                                 [&copies](const QVariantMap &args, QWidget *target) {
                                     copies << qMakePair(args.value(QStringLiteral("kind")).toInt(),
                                                         target ? target->windowTitle() : QString());
                                     return QVariant();
                                 });
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    window.OpenNewBillAndCopy(0);
    EXPECT_EQ(madeKinds, QList<int>{0});
    EXPECT_EQ(kindsAtCreation, QList<int>{0});
    EXPECT_TRUE(copies.isEmpty());

    window.OpenNewBillAndCopy(1); // the other kind is another window
    EXPECT_EQ(madeKinds, (QList<int>{0, 1}));
    EXPECT_EQ(kindsAtCreation, (QList<int>{0, 1}));
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(window.childWindowCount(), 2);

    // Kind 0 is already open but kind 1 is in front. No third window may be made; the session's
    // kind goes back to 0, the first window and its tab come to the front, and one copy is asked
    // for.
    window.OpenNewBillAndCopy(0);
    EXPECT_EQ(madeKinds.size(), 2);
    EXPECT_EQ(copies, (QList<QPair<int, QString>>{qMakePair(0, QStringLiteral("有明细收据开单"))}));
    EXPECT_EQ(core::Session().NewBillKind, 0);
    EXPECT_EQ(window.workArea()->currentSubWindow()->widget()->windowTitle(), QStringLiteral("有明细收据开单"));
    EXPECT_EQ(window.windowTabs()->tabText(window.windowTabs()->currentIndex()), QStringLiteral("有明细收据开单"));
    EXPECT_TRUE(answers.texts().isEmpty());
    // The general clean-up does not cover these two names. This test uses only EXPECT checks,
    // which do not leave early, so the removal is reached even after a failure.
    coreui::FactoryRegistry::remove(QString::fromLatin1(shell::factory::NewBill));
    coreui::FactoryRegistry::remove(QString::fromLatin1(shell::factory::NewBillCopy));
}

// "全部最小化" minimises every child but the start page, which comes to the front.
TEST_F(MainWindowTest, MinimiseAllLeavesTheStartPageInFront)
{
    core::Session().rightname = QStringLiteral("管理员权限");
    // Builds a factory for a given caption. The start page needs its title from here, while the
    // other two pass an empty one and are named by the command that opens them.
    auto make = [](const QString &caption) {
        return [caption](const QVariantMap &, QWidget *) {
            auto *w = new QWidget;
            w->setWindowTitle(caption);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return QVariant::fromValue<QWidget *>(w);
        };
    };
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::StartPage), make(QStringLiteral("导航窗口")));
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::StaffList), make(QString()));
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::CustomerList), make(QString()));
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    // Only shown, without a log-in and without waiting for a load, so the start page is opened by
    // hand. The window must be visible for its children to be minimised like real ones.
    window.show();
    window.OpenStartPage();
    window.RunCommand(QStringLiteral("B_B_StaffList"));
    window.RunCommand(QStringLiteral("B_B_CustomerList"));
    ASSERT_EQ(window.childWindowCount(), 3);
    window.RunCommand(QStringLiteral("B_C_Qbzxh"));
    for (QMdiSubWindow *sub : window.workArea()->subWindowList()) {
        const QString caption = sub->widget()->windowTitle();
        // One comparison covers both sides: each child must be minimised exactly when it is not
        // the start page.
        EXPECT_EQ(sub->isMinimized(), caption != QStringLiteral("导航窗口")) << caption.toStdString();
    }
    EXPECT_EQ(window.workArea()->currentSubWindow()->widget()->windowTitle(), QStringLiteral("导航窗口"));
    EXPECT_EQ(window.windowTabs()->tabText(window.windowTabs()->currentIndex()), QStringLiteral("导航窗口"));
    EXPECT_EQ(window.childWindowCount(), 3);
    EXPECT_TRUE(answers.texts().isEmpty());
}

// With an update program downloaded in this run and not cancelled the exit
// asks nothing; a cancelled one leaves the question.
TEST_F(MainWindowTest, ExitWithAWaitingUpdateDoesNotAsk)
{
    testsupport::TempDir folder;
    // A real file is written because its path goes into the session as the waiting update program.
    // It is not started here, since the last step of the exit is replaced below.
    const QString upgrader = folder.write(QStringLiteral("receipt-update.run"), "#!/bin/sh\n");
    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    MainWindow window;
    window.setLogoutNotice([] {});
    bool finished = false;
    window.setFinishExit([&finished] { finished = true; });
    core::Session().UpgraderPath = upgrader;
    // The path is set in both attempts and only this flag changes, so the flag alone decides
    // whether the question is asked.
    core::Session().UpgraderBlocked = true; // cancelled
    window.close();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_FALSE(window.exiting());

    answers.clear();
    // The standing answer is still No. If the question came up again it would stop the exit, so
    // reaching the end shows that it was skipped and not answered.
    core::Session().UpgraderBlocked = false;
    QSignalSpy exited(&window, &MainWindow::exitFinished);
    window.close();
    ASSERT_TRUE(exited.wait(60000));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(answers.texts().isEmpty());
}

// The dictionary's close reads the bill defaults again; saved system settings
// reload the session; imports run with the lock timers off.
TEST_F(MainWindowTest, ReloadsAfterTheDictionaryAndSavedSettingsAndImportsStopTheTimers)
{
    LogIn(kAccountId, kAdminId, QStringLiteral("admin123"));
    core::Session().OperatorName = QStringLiteral("管理员");
    int savedFlag = 0;
    QList<bool> timersDuringImport;
    // The import factory is registered before the window exists, so it reaches it through this
    // pointer. The pointer is filled right after the window is made and is only read when an
    // import runs.
    MainWindow *shown = nullptr;
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::SystemDictionary),
                                 [](const QVariantMap &, QWidget *) { return QVariant(); });
    // The flag is read at each call, so one factory can report unsaved settings first and saved
    // ones later. The value 1 is the one that makes the window load the session again.
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::SystemSettings),
                                 [&savedFlag](const QVariantMap &, QWidget *) { return QVariant(savedFlag); });
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::ExcelImport),
                                 [&timersDuringImport, &shown](const QVariantMap &, QWidget *) {
                                     timersDuringImport << shown->timersOn();
                                     return QVariant();
                                 });
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    shown = &window;
    Show(window);
    ASSERT_EQ(window.sessionReloaded(), 0);

    // A value no server would send. It is checked straight after the command, so the defaults have
    // to be read again before RunCommand returns and not in a later load.
    core::Session().DefaultCashier = QStringLiteral("stale");
    window.RunCommand(QStringLiteral("B_B_BaseList"));
    EXPECT_NE(core::Session().DefaultCashier, QStringLiteral("stale"));
    EXPECT_FALSE(core::Session().DefaultCashier.isEmpty());

    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    // Settings closed without saving must start no load and leave the counter at 0. The saved case
    // then raises it to 1, so the reload comes from the result and not from opening the window.
    savedFlag = 0;
    window.RunCommand(QStringLiteral("B_S_SysSet"));
    EXPECT_FALSE(window.sessionLoadRunning());
    EXPECT_EQ(window.sessionReloaded(), 0);
    savedFlag = 1;
    window.RunCommand(QStringLiteral("B_S_SysSet"));
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(window.sessionReloaded(), 1);

    ASSERT_TRUE(window.timersOn());
    // The three commands share one import factory, so the list gets three entries. The timers must
    // be off during each import and on again after the last.
    for (const char *import : {"B_B_CustomerInput", "B_B_Input_GoodsInfo", "B_Y_Input_Bill"})
        window.RunCommand(QString::fromLatin1(import));
    EXPECT_EQ(timersDuringImport, (QList<bool>{false, false, false}));
    EXPECT_TRUE(window.timersOn());
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    for (const char *name : {shell::factory::SystemDictionary, shell::factory::SystemSettings, shell::factory::ExcelImport})
        coreui::FactoryRegistry::remove(QString::fromLatin1(name));
}

// "平铺" with children larger than the work area: the main window keeps its
// size within the screen, and the tab strip and the status bar stay in view.
TEST_F(MainWindowTest, TileKeepsTheWindowTheTabsAndTheStatusBarOnTheScreen)
{
    core::Session().rightname = QStringLiteral("管理员权限");
    auto big = [](const QVariantMap &, QWidget *) {
        auto *w = new QWidget;
        // Each child needs the full plain minimum width of the main window, so two of them cannot
        // lie side by side in it without being cut off or overlapping.
        w->setMinimumSize(835, 500);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return QVariant::fromValue<QWidget *>(w);
    };
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::StaffList), big);
    coreui::FactoryRegistry::add(QString::fromLatin1(shell::factory::CustomerList), big);
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    const QRect available = window.screen()->availableGeometry();
    // The height is at most 560 and stays 40 below the available screen height, so there is room
    // in which the window could wrongly grow when the children are tiled.
    window.resize(window.minimumWidth(), std::min(available.height() - 40, 560));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.RunCommand(QStringLiteral("B_B_StaffList"));
    window.RunCommand(QStringLiteral("B_B_CustomerList"));
    // Measured after both children are open, so that only a change caused by tiling counts.
    const QSize before = window.size();
    window.RunCommand(QStringLiteral("B_C_Pp"));
    QCoreApplication::processEvents();
    EXPECT_LE(window.height(), std::max(before.height(), available.height()));
    EXPECT_EQ(window.size(), before);
    // The work area's minimum must stay below the window's height. If the children's sizes counted
    // in it, the layout would force the window to grow or push the status bar out.
    EXPECT_LT(window.workArea()->minimumSizeHint().height(), window.height());
    const QRect inside = window.rect();
    // The casts give both entries the same type, which the list in the loop needs, as a tab bar
    // and a status bar are different classes.
    for (QWidget *w : {static_cast<QWidget *>(window.windowTabs()), static_cast<QWidget *>(window.statusBar())}) {
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
        // A widget's position is relative to its own parent, so its corner is mapped into the main
        // window before it is compared with the window's rectangle. Being visible alone would also
        // hold for a widget pushed past the edge.
        const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(at)) << w->metaObject()->className();
        EXPECT_GT(w->height(), 0) << w->metaObject()->className();
    }
    EXPECT_TRUE(answers.texts().isEmpty());
}

} // namespace
