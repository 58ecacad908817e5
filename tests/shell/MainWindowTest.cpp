#include "ReferenceServer.h"

#include "shell/IdleLock.h"
#include "shell/LoginRequest.h"
#include "shell/MainWindow.h"
#include "shell/ServerHandshake.h"
#include "shell/SessionLoad.h"
#include "shell/ShellFactoryNames.h"
#include "shell/ShellWindowFactories.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using shell::MainWindow;

namespace {

class FakeClock : public shell::IdleClock
{
public:
    explicit FakeClock(qint64 *now) : m_now(now) {}
    qint64 nowMs() const override { return *m_now; }

private:
    qint64 *m_now;
};

class MainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new shelltest::ReferenceServer;
        QString error;
        s_started = s_server->start(&error);
        s_error = error;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_error.toStdString();
        core::ClientSession &session = core::Session();
        session.BaseUrl = shell::BuildServerBaseUrl(s_server->host(), QString::number(s_server->port()),
                                                    session.ClientVersionText());
        session.ServerConnected = true;
        session.loginguid = core::NewGuidText();
    }
    void TearDown() override
    {
        for (const char *name : {shell::factory::StaffList, shell::factory::CustomerList, shell::factory::StartPage})
            coreui::FactoryRegistry::remove(QString::fromLatin1(name));
        coreui::WaitForWorkers(30000);
    }

    // Logs in through the real request, as the log-in dialog would.
    static void LogIn(int accountId, int operatorId, const QString &password)
    {
        shell::LoginRequestInput input;
        input.accountId = accountId;
        input.chosenOperatorId = operatorId;
        input.password = password;
        input.loginguid = core::Session().loginguid;
        core::HttpClient client;
        const shell::LoginOutcome outcome = shell::PostLogin(client, core::Session().BaseUrl, input);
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
        QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
        window.show();
        ASSERT_TRUE(loaded.wait(60000));
    }

    static shelltest::ReferenceServer *s_server;
    static bool s_started;
    static QString s_error;
    shelltest::ProgramFolder m_folder;
};

shelltest::ReferenceServer *MainWindowTest::s_server = nullptr;
bool MainWindowTest::s_started = false;
QString MainWindowTest::s_error;

// The demo company's first account set and its administrator.
constexpr int kAccount = 1;
constexpr int kAdmin = 1;

TEST_F(MainWindowTest, OpensWithCaptionAndStatusFromTheSession)
{
    core::Session().AccountSetName = QStringLiteral("演示账套");
    core::Session().OperatorName = QStringLiteral("管理员");
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    EXPECT_FALSE(window.timersOn()); // off from creation to the end of the first load
    Show(window);
    const core::ClientSession &s = core::Session();
    EXPECT_EQ(window.windowTitle(), shell::MainWindowCaption(s));
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("就绪"));
    EXPECT_EQ(window.statusPanel(1)->text(), QStringLiteral("安装目录：") + s.AppDir);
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
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    shell::RegisterShellWindows();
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 1);
    // With only the start page open the change of operator runs.
    int logins = 0;
    window.setLoginRunner([&logins](int, bool *) {
        ++logins;
        core::Session().LoggedIn = false;
        return false;
    });
    window.changeOperator();
    EXPECT_EQ(logins, 1);
    // A later load does not open a second start page.
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    window.setSessionReloaded(1);
    window.StartSessionLoad();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(window.childWindowCount(), 1);
    coreui::WaitForWorkers(30000);
}

TEST_F(MainWindowTest, RefusalTextsThroughTheRealCommands)
{
    core::Session().rightname = QStringLiteral("普通权限");
    core::Session().rightdetail = QStringLiteral("0100602");
    coreui::ScopedMessageAnswer answers;
    MainWindow window; // not shown: no session load needed
    window.RunCommand(QStringLiteral("B_S_SysSet"));
    window.RunCommand(QStringLiteral("B_Y_BillCx"));
    EXPECT_EQ(answers.texts(),
              (QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：增加管理员权限！"),
                           QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->"
                                          "员工资料->收款查询中添加【浏览】权限！")}));
}

TEST_F(MainWindowTest, ChildWindowsOneTabEachAndTheChangeRefusal)
{
    core::Session().rightname = QStringLiteral("管理员权限");
    int made = 0;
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
    window.changeOperator();
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")});

    // Selecting a tab brings its window to the front.
    window.windowTabs()->setCurrentIndex(0);
    EXPECT_EQ(window.workArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("员工目录"));
    // A closed window takes its tab with it.
    window.workArea()->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 1);
    ASSERT_EQ(window.windowTabs()->count(), 1);
    EXPECT_EQ(window.windowTabs()->tabText(0), QStringLiteral("客户目录"));
    window.closeAllChildWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 0);
    EXPECT_EQ(window.windowTabs()->count(), 0);
}

TEST_F(MainWindowTest, IdleLockAtItsBoundaryHidesTheWorkAndReloads)
{
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    core::Session().leavemin = 5;
    qint64 now = 1000;
    auto *filter = new shell::InputActivityFilter(new FakeClock(&now));
    shell::InputActivityFilter::install(filter);
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    Show(window);
    filter->touch();

    QList<int> modes;
    bool workVisibleWhileLocked = true;
    bool timersDuringLock = true;
    window.setLoginRunner([&](int mode, bool *) {
        modes << mode;
        workVisibleWhileLocked = window.centralWidget()->isVisible();
        timersDuringLock = window.timersOn();
        window.lockClient(); // F12 while locked opens no second lock
        core::Session().LoggedIn = true;
        return true;
    });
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
    ASSERT_TRUE(loaded.wait(60000)); // the session is reloaded, the timers come back
    EXPECT_TRUE(window.timersOn());
    EXPECT_EQ(window.sessionReloaded(), 1);

    core::Session().leavemin = 0; // never
    now += 10'000'000;
    window.checkIdleLock();
    EXPECT_EQ(modes.size(), 1);
    shell::InputActivityFilter::install(nullptr);
    delete filter;
}

TEST_F(MainWindowTest, CancelledChangeOfOperatorKeepsTheIdleLockOn)
{
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    const QString rights = core::Session().rightname;
    coreui::ScopedMessageAnswer answers;
    MainWindow window;
    Show(window);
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

TEST_F(MainWindowTest, ChangeOfAccountSetSendsTheLogOutNoticeFirst)
{
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    QStringList order;
    window.setLogoutNotice([&order] { order << QStringLiteral("logout"); });
    window.setLoginRunner([&order](int mode, bool *) {
        order << QString::number(mode);
        core::Session().LoggedIn = true;
        return true;
    });
    QSignalSpy loaded(&window, &MainWindow::sessionLoaded);
    window.changeAccountSet();
    EXPECT_EQ(order, (QStringList{QStringLiteral("logout"), QStringLiteral("4")}));
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定更换账套？更换前将自动关闭当前账套！")});
    EXPECT_TRUE(loaded.wait(60000));
}

TEST_F(MainWindowTest, ExitAsksRemovesTmpWithoutFollowingLinks)
{
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    const QString tmp = m_folder.filePath(QStringLiteral("Tmp"));
    QDir().mkpath(tmp + QStringLiteral("/sub"));
    QFile(tmp + QStringLiteral("/sub/a.txt")).open(QIODevice::WriteOnly);
    testsupport::TempDir outside;
    const QString kept = outside.write(QStringLiteral("keep.txt"), "keep");
    QFile::link(outside.path(), tmp + QStringLiteral("/link"));

    coreui::ScopedMessageAnswer answers(QMessageBox::No);
    MainWindow window;
    Show(window);
    int logouts = 0;
    window.setLogoutNotice([&logouts] { ++logouts; });
    bool finished = false;
    window.setFinishExit([&finished] { finished = true; });
    window.close();
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("是否确定退出系统？")});
    EXPECT_TRUE(window.isVisible()); // No: the window stays and the idle lock works again
    EXPECT_TRUE(window.timersOn());
    EXPECT_FALSE(window.exiting());

    answers.setAnswer(QMessageBox::Yes);
    QSignalSpy exited(&window, &MainWindow::exitFinished);
    window.close();
    ASSERT_TRUE(exited.wait(60000));
    EXPECT_TRUE(finished);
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

void PrintTo(const ChildCloseCase &c, std::ostream *out)
{
    *out << c.name;
}

class ChildWindowCloseTest : public MainWindowTest, public ::testing::WithParamInterface<ChildCloseCase>
{
};

TEST_P(ChildWindowCloseTest, OwnCloseTakesTheFrameAndTheTab)
{
    const ChildCloseCase &c = GetParam();
    LogIn(kAccount, kAdmin, QStringLiteral("admin123"));
    core::Session().rightname = QStringLiteral("管理员权限");
    shell::RegisterShellWindows();
    coreui::ScopedMessageAnswer answers(QMessageBox::Yes);
    MainWindow window;
    Show(window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const int before = window.childWindowCount(); // the start page
    for (int round = 0; round < 2; ++round) {
        window.RunCommand(QString::fromLatin1(c.command));
        ASSERT_EQ(window.childWindowCount(), before + 1);
        QMdiSubWindow *frame = window.workArea()->activeSubWindow();
        ASSERT_NE(frame, nullptr);
        QWidget *child = frame->widget();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(window.windowTabs()->tabText(window.windowTabs()->currentIndex()), QString::fromUtf8(c.caption));
        QTest::qWait(50); // its first page or text loads
        coreui::WaitForWorkers(30000);
        QCoreApplication::processEvents();
        if (c.closeButton) {
            auto *button = child->findChild<QPushButton *>(QString::fromLatin1(c.closeButton));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QWidget *focus = child->focusWidget() ? child->focusWidget() : child;
            QTest::keyClick(focus, Qt::Key_Escape);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.childWindowCount(), before) << "round " << round;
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
    class Refusing : public QWidget
    {
    public:
        bool refuse = true;

    protected:
        void closeEvent(QCloseEvent *event) override { event->setAccepted(!refuse); }
    };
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
    made->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 1);
    EXPECT_EQ(window.windowTabs()->count(), 1);
    window.workArea()->subWindowList().first()->close(); // the frame's close asks the child too
    EXPECT_EQ(window.childWindowCount(), 1);
    made->refuse = false;
    made->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childWindowCount(), 0);
    EXPECT_EQ(window.windowTabs()->count(), 0);
}

} // namespace
