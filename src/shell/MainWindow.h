#pragma once

#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTabBar;

namespace shell {

class RibbonBar;
struct RibbonCommand;

// The main window: ribbon, the child windows with a tab strip at the bottom,
// the status bar; loads the session after each log-in, locks the client when
// it is idle and ends the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *owner = nullptr);
    ~MainWindow() override;

    static MainWindow *instance();

    // 0 for the session load after the start-up log-in; 1 for the loads after
    // a later log-in or a change of system settings.
    int sessionReloaded() const { return m_sessionReloaded; }
    void setSessionReloaded(int reloaded) { m_sessionReloaded = reloaded; }

    RibbonBar *ribbon() const { return m_ribbon; }
    QMdiArea *workArea() const { return m_mdi; }
    QTabBar *windowTabs() const { return m_tabs; }
    QLabel *statusPanel(int index) const { return m_panels.value(index); }
    QAction *commandAction(const QString &name) const { return m_actions.value(name); }

    // Runs a command by its button name, its right checked first.
    void RunCommand(const QString &name);

    void StartSessionLoad();
    void ShowSessionStatus();
    void OpenStartPage();
    bool ActivateOpenWindow(const QString &caption);
    // Puts a child window into the work area, shows it and adds its tab.
    QMdiSubWindow *AddChildWindow(QWidget *window);
    int childWindowCount() const;
    void OpenNewBillAndCopy(int billKind);

    // The idle-lock timer's tick: locks when the operator's idle minutes are up.
    void checkIdleLock();
    void lockClient();
    void changeOperator();
    void changeAccountSet();
    void changeServerSettings();
    void closeAllChildWindows();
    void minimizeAllChildWindows();
    void ExitApplication();

    void setTimersOn(bool on);
    bool timersOn() const { return m_lockTimer.isActive(); }
    bool sessionLoadRunning() const { return m_loadRunning; }
    bool exiting() const { return m_exiting; }

    // Seams for tests: how the log-in dialog (mode) and the connection dialog
    // run; the log-out notice; the end of the program.
    using LoginRunner = std::function<bool(int mode, bool *exitRequested)>;
    // The connection dialog's runner returns true when it connected.
    using ConnectRunner = std::function<bool()>;
    void setLoginRunner(LoginRunner runner) { m_loginRunner = std::move(runner); }
    void setConnectRunner(ConnectRunner runner) { m_connectRunner = std::move(runner); }
    void setLogoutNotice(std::function<void()> notice) { m_logoutNotice = std::move(notice); }
    void setFinishExit(std::function<void()> finish) { m_finishExit = std::move(finish); }

Q_SIGNALS:
    void sessionLoaded();
    void exitFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    // Widens the minimum so the status panels show their texts.
    void keepStatusReadable();
    void updateActionStates();
    void runChildCommand(const RibbonCommand &command);
    void runModalCommand(const RibbonCommand &command);
    void runInternalCommand(const QString &name);
    void askToExit();
    // Before the program ends: each child window holding unsaved input asks
    // its own question, brought to the front first when `showEach`; false at
    // the first "否", with every window still open.
    bool mayDropChildWork(bool showEach);
    void FinishExit();
    void reloadAfterLogin();
    // After a log-in dialog: the exit asked for there, or the session read
    // again for the operator who logged in.
    void finishLogin(bool loggedIn, bool exitRequested);
    bool refuseWhileChildrenOpen();
    // Before a change of account set or server: refused while other windows
    // are open or when the operator does not confirm `question`; otherwise
    // the timers stop and the server hears of the log-out.
    bool leaveAccountSet(const QString &question);
    // The log-in to an account set that follows; ends the program when the
    // operator leaves instead.
    void logInToAccountSet();
    bool runLogin(int mode, bool *exitRequested);
    void sendLogoutNotice();
    void LoadBillDefaultsAfterDictionary();
    void ArrangeIcons();
    void tileChildWindows();
    void addTabFor(const QString &caption);
    // The tab strip changes without activating a window in return.
    bool selectTab(const QString &caption); // false when no tab has that caption
    void removeTab(const QString &caption);
    // Only the current tab shows its close button.
    void showCloseButtonOf(int index);
    void activateSubWindow(QMdiSubWindow *window);
    QMdiSubWindow *findChildWindow(const QString &caption) const;

    int m_sessionReloaded = 0;
    // Set when a new-bill command found its window already open.
    bool m_newBillWindowWasOpen = false;
    QTimer m_lockTimer;
    QTimer m_mailTimer;
    RibbonBar *m_ribbon = nullptr;
    QMdiArea *m_mdi = nullptr;
    QTabBar *m_tabs = nullptr;
    QList<QLabel *> m_panels;
    QHash<QString, QAction *> m_actions;
    QString m_calculator;
    bool m_firstShowDone = false;
    bool m_loadRunning = false;
    bool m_exiting = false;
    bool m_locked = false;
    bool m_syncingTabs = false;
    int m_lastTab = -1;
    LoginRunner m_loginRunner;
    ConnectRunner m_connectRunner;
    std::function<void()> m_logoutNotice;
    std::function<void()> m_finishExit;
};

} // namespace shell
