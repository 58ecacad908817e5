/*
 * Runs the main window: ribbon commands, child windows with their tabs, the status bar, the
 * session load, the idle lock, changes of log-in and the exit. Ribbon actions arrive at
 * RunCommand, which checks the operator's rights and then opens a window through the factory
 * registry or calls an internal handler. A child window is known by its caption, which links the
 * window, its tab and its command. Server requests run on worker threads, and their results are
 * applied to the shared Session on the UI thread. The flags m_loadRunning, m_locked and m_exiting
 * keep those long steps from overlapping.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "ChildWindowFrame.h"
#include "ConnectionDialog.h"
#include "LoginDialog.h"
#include "IdleLock.h"
#include "LunarDate.h"
#include "RibbonBar.h"
#include "RibbonCommands.h"
#include "SessionLoad.h"
#include "StartUp.h"
#include "ShellFactoryNames.h"
#include "ShellLinks.h"
#include "ShellSettings.h"
#include "StartPage.h"
#include "UpgraderDownload.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/TransText.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/UnsavedWork.h"
#include "coreui/WaitPopup.h"
#include "coreui/WindowHelpers.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

namespace shell {

using core::Session;
using core::TransText;

namespace {

// A QPointer, so instance() gives null once the window is destroyed.
QPointer<MainWindow> g_mainWindow;
// Serves as the start page's identity too: closing, minimising and tab handling compare against
// this text.
const QString kStartPageCaption = QStringLiteral("导航窗口");

// Built anew from the session for each command, so a change of operator takes effect without
// touching the actions.
core::OperatorRights SessionRights()
{
    core::OperatorRights rights;
    rights.rightName = Session().rightname;
    rights.rightDetail = Session().rightdetail;
    rights.departmentId = Session().departmentid;
    return rights;
}

// The first program of the list found on the search path wins. An empty result makes buildActions
// hide the calculator command.
QString FindCalculator()
{
    for (const char *name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

MainWindow::MainWindow(QWidget *owner) : QMainWindow(owner)
{
    g_mainWindow = this;
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(ProgramIcon(kProgramIconName));
    setWindowTitle(MainWindowCaption(Session()));
    setMinimumSize(MainWindowMinimumWidth, 500);

    // Must run before the ribbon is built, which is handed the finished action map.
    buildActions();
    m_ribbon = new RibbonBar(m_actions, this);
    m_mdi = new QMdiArea(this);
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    // Children larger than the work area scroll instead of widening it: with
    // scroll bars off the area's minimum follows its largest child, and the
    // tab strip and status bar would be pushed off the screen.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("windowTabs"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setTabsClosable(true);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setMinimumHeight(20);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_ribbon);
    layout->addWidget(m_mdi, 1);
    layout->addWidget(m_tabs);
    setCentralWidget(central);

    const QStringList texts{QStringLiteral("就绪"), QString(), QString(), QString(), QString()};
    // The position in m_panels carries the meaning: resizeEvent takes the width share by the same
    // index, and ShowSessionStatus fills panels 1 to 4 with the folder, the date, the account set
    // and the operator.
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(texts.at(i), this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setCursor(Qt::PointingHandCursor);
        statusBar()->addWidget(panel);
        m_panels << panel;
    }
    m_panels.at(1)->installEventFilter(this);

    // Only the intervals are set here; the timers start with ShowSessionStatus. Idleness is looked
    // at every 10 seconds, so the lock may come up to that much after it is due.
    m_lockTimer.setInterval(10000);
    m_mailTimer.setInterval(30000);
    connect(&m_lockTimer, &QTimer::timeout, this, &MainWindow::checkIdleLock);

    // This connection makes the tab follow the active window, and the next one makes the window
    // follow the tab. The flag m_syncingTabs, set inside selectTab, stops them from calling each
    // other in turn.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (window && window->widget())
            selectTab(window->widget()->windowTitle());
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        showCloseButtonOf(index);
        if (m_syncingTabs || index < 0)
            return;
        if (QMdiSubWindow *window = findChildWindow(m_tabs->tabText(index)))
            activateSubWindow(window);
    });
    // The index can be ignored because showCloseButtonOf leaves a close button on the current tab
    // alone, which stands for the active window. The start page is not closed this way.
    connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int) {
        QMdiSubWindow *active = m_mdi->currentSubWindow();
        if (active && active->widget() && active->widget()->windowTitle() != kStartPageCaption)
            active->close();
    });
    // Factories may be registered after the window is built; each change of the registry refreshes
    // the enabled states.
    connect(&coreui::FactoryRegistry::instance(), &coreui::FactoryRegistry::changed, this,
            &MainWindow::updateActionStates);
    updateActionStates();
}

MainWindow::~MainWindow()
{
    m_lockTimer.stop();
    m_mailTimer.stop();
}

MainWindow *MainWindow::instance()
{
    return g_mainWindow.data();
}

// Creates one action per ribbon command, keyed by the command's name. Each action carries a copy
// of the name, and RunCommand looks the command up again when it is triggered.
void MainWindow::buildActions()
{
    m_calculator = FindCalculator();
    for (const RibbonCommand &command : RibbonCommands()) {
        auto *action = new QAction(ProgramIcon(command.icon), command.caption, this);
        action->setObjectName(command.name);
        if (!command.shortcut.isEmpty()) {
            action->setShortcut(QKeySequence(command.shortcut));
            action->setShortcutContext(Qt::ApplicationShortcut);
            // A shortcut works only while some widget carries its action; adding it to the window
            // makes that independent of the ribbon.
            addAction(action);
        }
        const QString name = command.name;
        connect(action, &QAction::triggered, this, [this, name] { RunCommand(name); });
        m_actions.insert(command.name, action);
    }
    if (m_calculator.isEmpty())
        m_actions.value(QStringLiteral("B_T_Jsq"))->setVisible(false);
}

void MainWindow::updateActionStates()
{
    // A command whose window is not part of this program stays disabled.
    for (const RibbonCommand &command : RibbonCommands()) {
        // Commands without a factory have nothing to look up and keep their state.
        if (command.factory.isEmpty())
            continue;
        if (QAction *action = m_actions.value(command.name))
            action->setEnabled(coreui::FactoryRegistry::has(command.factory));
    }
}

// --- Showing, sizing, the status bar ------------------------------------------

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Also sent when the window is restored: only the first show loads.
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        // Deferred to the event loop, so this show event is finished before the wait window and
        // the worker start.
        QTimer::singleShot(0, this, &MainWindow::StartSessionLoad);
    }
}

// Keeps the status panels at fixed shares of the outer width and writes the work area's size to
// the session.
void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int outer = frameGeometry().width();
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels.at(i)->setFixedWidth(int(outer * StatusPanelShares[i]));
    Session().WorkAreaWidth = m_mdi->width();
    Session().WorkAreaHeight = m_mdi->height();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panels.value(1) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        OpenFolder(Session().AppDir);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Both timers are switched together. Log-in, lock and exit turn them off first, so that the lock
// does not come up on top of another dialog.
void MainWindow::setTimersOn(bool on)
{
    if (on) {
        m_lockTimer.start();
        m_mailTimer.start();
    } else {
        m_lockTimer.stop();
        m_mailTimer.stop();
    }
}

// --- The session load ---------------------------------------------------------

void MainWindow::StartSessionLoad()
{
    // One load at a time: a second call while one is running is dropped, and the last step below
    // clears the flag.
    if (m_loadRunning || m_exiting)
        return;
    m_loadRunning = true;
    coreui::WaitWindow::on(this, Session().WaitLoadText);
    // While m_sessionReloaded is 0 this is the first load, which also fetches the bill defaults
    // and opens the start page. Reloads skip both and refresh the page that is already open.
    const bool firstLoad = m_sessionReloaded == 0;
    // Read here on the UI thread, so the worker uses its own copy and does not touch the session.
    const QString operatorName = Session().OperatorName;
    QPointer<MainWindow> self(this);
    // The worker only sends requests. Each result is copied into a task for the UI thread, where
    // the session and the widgets are changed. The settings are applied before the company is
    // requested, so a failure in a later request leaves them in place.
    coreui::StartWorker(this, [self, firstLoad, operatorName](const coreui::OwnerRef &) {
        try {
            core::HttpClient client;
            const AccountSettingsLoad settings = RequestAccountSettings(client);
            // A setting of the wrong type takes its default: the load goes on,
            // so the idle lock and the status bar are never left out.
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [settings] { ApplyAccountSettings(settings.rows, Session()); });
            const OwnerCompany company = RequestOwnerCompany(client);
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, company] {
                ApplyOwnerCompany(company, Session());
                self->ShowSessionStatus();
            });
            if (firstLoad) {
                const BillDefaults defaults = RequestBillDefaults(client, operatorName);
                coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, defaults] {
                    ApplyBillDefaults(defaults, Session());
                    self->OpenStartPage();
                });
            }
        } catch (...) {
            // The load shows nothing; what was read stays.
        }
        // Stands after the catch, so the wait window goes away and m_loadRunning is cleared after
        // a failed load too. Otherwise no further load could start.
        coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, firstLoad] {
            coreui::WaitWindow::off(self);
            self->m_loadRunning = false;
            // The start page shows the figures of the account set and server now logged in to.
            if (!firstLoad)
                if (auto *page = self->findChild<StartPage *>())
                    page->reloadPage();
            self->activateWindow();
            Q_EMIT self->sessionLoaded();
        });
    });
}

void MainWindow::ShowSessionStatus()
{
    const core::ClientSession &session = Session();
    setWindowTitle(MainWindowCaption(session));
    m_panels.at(1)->setText(QStringLiteral("安装目录：") + session.AppDir);
    const QDate today = QDate::currentDate();
    m_panels.at(2)->setText(QStringLiteral("今天是：") + today.toString(QStringLiteral("yyyy-MM-dd")) +
                            QLatin1Char(' ') + WeekdayText(today) + QLatin1Char(' ') + LunarDateText(today));
    m_panels.at(3)->setText(session.AccountSetName);
    m_panels.at(4)->setText(session.OperatorName + QLatin1Char('(') + session.rightname + QLatin1Char(')'));
    m_panels.at(1)->setToolTip(session.AppDir);
    // Has to follow the texts above, because it measures them.
    keepStatusReadable();
    setTimersOn(true);
}

// Raises the window's minimum width according to the measured panel texts and the available screen
// width. Without a screen the fixed minimum stands in for that width.
void MainWindow::keepStatusReadable()
{
    QList<int> textWidths;
    for (const QLabel *panel : std::as_const(m_panels))
        textWidths << panel->fontMetrics().horizontalAdvance(panel->text());
    const QScreen *shown = screen();
    const int screenWidth = shown ? shown->availableGeometry().width() : MainWindowMinimumWidth;
    setMinimumWidth(ReadableMainWindowWidth(textWidths, screenWidth));
}

void MainWindow::OpenStartPage()
{
    // A page that is already open is brought to the front instead of being made twice.
    if (ActivateOpenWindow(kStartPageCaption) || !coreui::FactoryRegistry::has(factory::StartPage))
        return;
    const QVariant made = coreui::FactoryRegistry::invoke(factory::StartPage, {}, this);
    if (auto *page = made.value<QWidget *>()) {
        // The title must be set before AddChildWindow, which copies it for the tab.
        if (page->windowTitle().isEmpty())
            page->setWindowTitle(kStartPageCaption);
        AddChildWindow(page);
    }
}

// The worker writes into the local variable by reference, so this relies on RunWithWait returning
// only when the work has ended. The session is then changed here, on the calling thread.
void MainWindow::LoadBillDefaultsAfterDictionary()
{
    const QString operatorName = Session().OperatorName;
    BillDefaults defaults;
    RunWithWait(this, Session().WaitLoadText, [&defaults, operatorName] {
        core::HttpClient client;
        defaults = RequestBillDefaults(client, operatorName);
    });
    ApplyBillDefaults(defaults, Session());
}

// --- Child windows and their tabs ------------------------------------------------

QMdiSubWindow *MainWindow::findChildWindow(const QString &caption) const
{
    for (QMdiSubWindow *window : m_mdi->subWindowList()) {
        if (window->widget() && window->widget()->windowTitle() == caption)
            return window;
    }
    return nullptr;
}

// A minimised window comes back maximised; any other keeps its state and is just raised.
void MainWindow::activateSubWindow(QMdiSubWindow *window)
{
    if (window->isMinimized()) {
        window->showMaximized();
    } else {
        // No flicker of the other windows while this one comes to the front.
        m_mdi->setUpdatesEnabled(false);
        // Painting is off from here until the last line of the branch; leaving in between would
        // freeze the work area.
        window->show();
        m_mdi->setActiveSubWindow(window);
        window->raise();
        m_mdi->setUpdatesEnabled(true);
    }
}

// Selecting a tab does not move any window, because selectTab mutes the signal, so the window is
// activated as a second step. A tab without a window still counts as open, except for the start
// page, where the window decides.
bool MainWindow::ActivateOpenWindow(const QString &caption)
{
    bool found = caption != kStartPageCaption && selectTab(caption);
    if (QMdiSubWindow *window = findChildWindow(caption)) {
        activateSubWindow(window);
        found = true;
    }
    return found;
}

void MainWindow::addTabFor(const QString &caption)
{
    {
        // The new window is already active at this point, so the change of the current tab must
        // not activate a window again.
        const QScopedValueRollback<bool> quiet(m_syncingTabs, true);
        m_lastTab = m_tabs->addTab(caption);
        m_tabs->setCurrentIndex(m_lastTab);
    }
    showCloseButtonOf(m_tabs->currentIndex());
}

// Shows the close button of one tab and hides the others; the handler of tabCloseRequested depends
// on this.
void MainWindow::showCloseButtonOf(int index)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (QWidget *close = m_tabs->tabButton(i, QTabBar::RightSide))
            close->setVisible(i == index);
    }
}

// The window needs its final title before this call: the caption is copied here, and the copy is
// used to remove the tab when the child is destroyed. A title changed later would no longer match
// its tab.
QMdiSubWindow *MainWindow::AddChildWindow(QWidget *window)
{
    QMdiSubWindow *sub = m_mdi->addSubWindow(new ChildWindowFrame(window));
    const QString caption = window->windowTitle();
    // The frame shows the picture of the command that opens the window.
    QString iconName = kProgramIconName;
    // A window that no child command names, going by its caption, keeps the program icon.
    for (const RibbonCommand &command : RibbonCommands()) {
        if (command.kind == CommandKind::ChildWindow && command.windowCaption == caption) {
            iconName = command.icon;
            break;
        }
    }
    sub->setWindowIcon(ProgramIcon(iconName));
    // A closed child takes its tab with it.
    connect(sub, &QObject::destroyed, this, [this, caption] { removeTab(caption); });
    sub->showMaximized();
    // Activation comes before the tab exists, so the handler of subWindowActivated finds nothing
    // to select; addTabFor then adds the tab as the current one.
    m_mdi->setActiveSubWindow(sub);
    addTabFor(caption);
    return sub;
}

int MainWindow::childWindowCount() const
{
    return int(m_mdi->subWindowList().size());
}

// Makes the tab current without activating its window, and returns false when no tab has the
// caption.
bool MainWindow::selectTab(const QString &caption)
{
    const int index = coreui::TabIndexOf(m_tabs, caption);
    if (index < 0)
        return false;
    const QScopedValueRollback<bool> quiet(m_syncingTabs, true);
    m_tabs->setCurrentIndex(index);
    return true;
}

void MainWindow::removeTab(const QString &caption)
{
    if (findChildWindow(caption))
        return; // another window of that caption still has it
    const int index = coreui::TabIndexOf(m_tabs, caption);
    if (index < 0)
        return;
    // Removing the current tab makes a neighbour current; the guard keeps that from bringing
    // another window to the front.
    const QScopedValueRollback<bool> quiet(m_syncingTabs, true);
    m_tabs->removeTab(index);
}

// --- Commands -------------------------------------------------------------------

void MainWindow::RunCommand(const QString &name)
{
    // Reached from the ribbon actions and from OpenNewBillAndCopy. Unknown names, and any command
    // once the exit has begun, are ignored.
    const RibbonCommand *command = FindRibbonCommand(name);
    if (!command || m_exiting)
        return;
    // The rights are checked on each run, and a non-empty text is both the refusal and the message
    // shown.
    const QString refusal = CommandRefusal(*command, SessionRights());
    if (!refusal.isEmpty()) {
        coreui::ShowInfo(refusal);
        return;
    }
    switch (command->kind) {
    case CommandKind::ChildWindow:
        runChildCommand(*command);
        break;
    case CommandKind::ModalWindow:
        runModalCommand(*command);
        break;
    case CommandKind::Action:
        if (coreui::FactoryRegistry::has(command->factory))
            coreui::FactoryRegistry::invoke(command->factory, command->args, this);
        break;
    case CommandKind::Internal:
        runInternalCommand(name);
        break;
    }
}

void MainWindow::runChildCommand(const RibbonCommand &command)
{
    // For the new-bill factory the flag set below tells OpenNewBillAndCopy that an existing window
    // came to the front instead of a new one being made.
    const bool newBill = command.factory == QLatin1String(factory::NewBill);
    if (ActivateOpenWindow(command.windowCaption)) {
        if (newBill)
            m_newBillWindowWasOpen = true;
        return;
    }
    if (!coreui::FactoryRegistry::has(command.factory))
        return;
    // Stored before the factory runs, so the kind is in place while the window is being made.
    if (newBill)
        Session().NewBillKind = command.args.value(QStringLiteral("kind")).toInt();
    const QVariant made = coreui::FactoryRegistry::invoke(command.factory, command.args, this);
    if (auto *window = made.value<QWidget *>()) {
        if (window->windowTitle().isEmpty())
            window->setWindowTitle(command.windowCaption);
        AddChildWindow(window);
    }
}

void MainWindow::runModalCommand(const RibbonCommand &command)
{
    if (!coreui::FactoryRegistry::has(command.factory))
        return;
    // The factory call returns when the modal window is closed, so the idle lock rests for exactly
    // that time for commands marked this way.
    if (command.stopsLockTimers)
        setTimersOn(false);
    const QVariant result = coreui::FactoryRegistry::invoke(command.factory, command.args, this);
    if (command.stopsLockTimers)
        setTimersOn(true);
    if (command.name == QStringLiteral("B_B_BaseList")) {
        // The dictionary window can change what the bill defaults are read from, so they are
        // fetched again after it closes.
        LoadBillDefaultsAfterDictionary();
    } else if (command.name == QStringLiteral("B_S_SysSet") && result.toInt() == 1) {
        // A result of 1 asks for a full reload. Setting the counter first makes it run as a
        // reload, not as a first load.
        m_sessionReloaded = 1;
        StartSessionLoad();
    }
}

void MainWindow::OpenNewBillAndCopy(int billKind)
{
    // Cleared first, since an earlier command may have left it set; after RunCommand it speaks for
    // this call alone.
    m_newBillWindowWasOpen = false;
    RunCommand(billKind == 0 ? QStringLiteral("B_Y_NewYmx") : QStringLiteral("B_Y_NewWmx"));
    // A window made just now got its kind through the factory's arguments, and a refused command
    // opened nothing; in both cases there is no more to do.
    if (!m_newBillWindowWasOpen)
        return;
    // runChildCommand returns before storing the kind when the window was already open, so it is
    // stored here before the copy.
    Session().NewBillKind = billKind;
    QMdiSubWindow *active = m_mdi->currentSubWindow();
    if (active && coreui::FactoryRegistry::has(factory::NewBillCopy))
        coreui::FactoryRegistry::invoke(factory::NewBillCopy, {{QStringLiteral("kind"), billKind}}, active->widget());
}

// Dispatches by the action's name; a name that is not listed does nothing.
void MainWindow::runInternalCommand(const QString &name)
{
    if (name == QStringLiteral("B_B_Close1") || name == QStringLiteral("B_S_Close2")) {
        // Ends in closeEvent, which refuses the close and asks the exit question instead.
        close();
    } else if (name == QStringLiteral("B_T_Azml")) {
        OpenFolder(Session().AppDir);
    } else if (name == QStringLiteral("B_T_Jsq")) {
        if (!m_calculator.isEmpty())
            QProcess::startDetached(m_calculator, {});
    } else if (name == QStringLiteral("B_C_Cd")) {
        m_mdi->cascadeSubWindows();
    } else if (name == QStringLiteral("B_C_Pp")) {
        tileChildWindows();
    } else if (name == QStringLiteral("B_C_Pltb")) {
        ArrangeIcons();
    } else if (name == QStringLiteral("B_C_Qbgb")) {
        closeAllChildWindows();
    } else if (name == QStringLiteral("B_C_Qbzxh")) {
        minimizeAllChildWindows();
    } else if (name == QStringLiteral("B_M_Zswj")) {
        OpenUserManual();
    } else if (name == QStringLiteral("B_M_URL")) {
        OpenMakerSite();
    } else if (name == QStringLiteral("B_M_About")) {
        AboutDialog about(this);
        about.exec();
    } else if (name == QStringLiteral("B_S_ConCfg")) {
        changeServerSettings();
    } else if (name == QStringLiteral("B_S_ChangeOP")) {
        changeOperator();
    } else if (name == QStringLiteral("B_S_Lock")) {
        lockClient();
    } else if (name == QStringLiteral("B_S_ChangeAct")) {
        changeAccountSet();
    }
}

void MainWindow::tileChildWindows()
{
    m_mdi->tileSubWindows();
    // The main window stays within the screen, whatever the children's sizes.
    if (const QScreen *shown = screen(); shown && !isMaximized() && !isFullScreen()) {
        const QRect available = shown->availableGeometry();
        // resize() sets the size without the frame, so the frame's share is taken off the screen
        // first: 1920 x 1040 less a frame of 16 x 39 leaves 1904 x 1001.
        const QSize frameExtra = frameGeometry().size() - size();
        const QSize limit = available.size() - frameExtra;
        // Shrinks the window only, and the minimum size wins over the screen limit.
        if (width() > limit.width() || height() > limit.height())
            resize(std::min(width(), std::max(limit.width(), minimumWidth())),
                   std::min(height(), std::max(limit.height(), minimumHeight())));
    }
}

void MainWindow::ArrangeIcons()
{
    // Minimised children in a row along the bottom of the work area.
    int x = 0;
    for (QMdiSubWindow *window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // A window that no longer fits into the row starts again at the left edge.
        if (x + size.width() > m_mdi->viewport()->width() && x > 0)
            x = 0;
        window->move(x, m_mdi->viewport()->height() - size.height());
        x += size.width();
    }
}

void MainWindow::closeAllChildWindows()
{
    if (!coreui::ShowQuestion(TransText(QStringLiteral("是否确定全部关闭当前子窗口？"))))
        return;
    // A copy of the list, because closing windows changes the area's own list during the loop.
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->widget() && (*it)->widget()->windowTitle() != kStartPageCaption)
            (*it)->close();
    }
}

void MainWindow::minimizeAllChildWindows()
{
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (!(*it)->isMinimized() && (*it)->widget() && (*it)->widget()->windowTitle() != kStartPageCaption)
            (*it)->showMinimized();
    }
    if (const int start = coreui::TabIndexOf(m_tabs, kStartPageCaption); start >= 0) {
        // Changing the tab activates the page through currentChanged, but that signal stays out
        // when the tab was already current; hence the explicit activation below.
        m_tabs->setCurrentIndex(start);
        if (QMdiSubWindow *page = findChildWindow(kStartPageCaption))
            activateSubWindow(page);
    }
}

// --- Idle lock, change of operator, account set and server ---------------------

void MainWindow::checkIdleLock()
{
    // Without an activity filter there is no idle time to measure, so nothing locks.
    InputActivityFilter *filter = InputActivityFilter::instance();
    if (!filter || m_exiting)
        return;
    if (IdleLockDue(Session().leavemin, filter->idleMs()))
        lockClient();
}

// Shows the log-in dialog, or calls m_loginRunner in its place when one is set. The answer is read
// from the session's LoggedIn and not from the dialog's return code; leaving the program is
// reported separately through exitRequested.
bool MainWindow::runLogin(int mode, bool *exitRequested)
{
    *exitRequested = false;
    if (m_loginRunner)
        return m_loginRunner(mode, exitRequested);
    // The lock dialog has no owner; the others belong to the main window.
    LoginDialog dialog(mode == LoginLock ? nullptr : this);
    dialog.setLoginMode(mode);
    dialog.exec();
    *exitRequested = dialog.exitRequested();
    return Session().LoggedIn;
}

// Marks the load as a reload, so the open start page is refreshed and no first-load steps run.
void MainWindow::reloadAfterLogin()
{
    m_sessionReloaded = 1;
    StartSessionLoad();
}

// A request to leave wins over a successful log-in.
void MainWindow::finishLogin(bool loggedIn, bool exitRequested)
{
    if (exitRequested) {
        ExitApplication();
        return;
    }
    if (loggedIn)
        reloadAfterLogin();
}

// Hides the work, runs the lock log-in until it ends in an unlock or an agreed exit, and then
// shows the work again. m_locked is set before the dialog opens, because the dialog's event loop
// can bring a second call here.
void MainWindow::lockClient()
{
    if (m_exiting || m_locked)
        return; // F12 or the timer while the lock dialog is already up
    m_locked = true;
    setTimersOn(false);
    // Nothing of the work behind the lock may be read while it is locked.
    centralWidget()->setVisible(false);
    bool exitRequested = false;
    bool loggedIn = runLogin(LoginLock, &exitRequested);
    // Leaving the program from the lock asks about changed receipts too,
    // with the work still hidden; a "否" locks again.
    while (exitRequested && !mayDropChildWork(false))
        loggedIn = runLogin(LoginLock, &exitRequested);
    centralWidget()->setVisible(true);
    m_locked = false;
    // After an unlock the session load follows, and its ShowSessionStatus starts the timers that
    // were stopped above.
    finishLogin(loggedIn, exitRequested);
}

bool MainWindow::refuseWhileChildrenOpen()
{
    // The count includes the start page, so with that page open a single further child is enough
    // to refuse.
    if (childWindowCount() >= 2) {
        coreui::ShowInfo(TransText(QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")));
        return true;
    }
    return false;
}

// Unlike a change of account set, this sends no logout beforehand, so the previous session is
// still there to return to when the dialog is cancelled.
void MainWindow::changeOperator()
{
    if (refuseWhileChildrenOpen())
        return;
    setTimersOn(false);
    bool exitRequested = false;
    if (runLogin(LoginChangeOperator, &exitRequested)) {
        reloadAfterLogin();
        return;
    }
    if (exitRequested) {
        // The previous operator's session ended with a log-in that was logged
        // out again (its new password was never set).
        ExitApplication();
        return;
    }
    // Cancelled: the previous operator works on, and so does the idle lock.
    Session().LoggedIn = true;
    setTimersOn(true);
}

// A notice set in m_logoutNotice replaces the request to the server; the ended session is then
// dropped here by hand.
void MainWindow::sendLogoutNotice()
{
    if (m_logoutNotice) {
        coreui::WaitWindow::on(this, Session().WaitLogoutText);
        m_logoutNotice();
        coreui::WaitWindow::off(this);
        DropEndedSession();
        return;
    }
    SendLogoutNotice(this);
}

// Returns true only after the user has agreed, the timers are stopped and the logout has been
// sent. From then on there is no session to go back to, so the caller must go on to a log-in or to
// the exit.
bool MainWindow::leaveAccountSet(const QString &question)
{
    if (refuseWhileChildrenOpen())
        return false;
    if (!coreui::ShowQuestion(TransText(question)))
        return false;
    setTimersOn(false);
    sendLogoutNotice();
    return true;
}

void MainWindow::logInToAccountSet()
{
    bool exitRequested = false;
    const bool loggedIn = runLogin(LoginChangeAccountSet, &exitRequested);
    finishLogin(loggedIn, exitRequested);
}

void MainWindow::changeAccountSet()
{
    if (leaveAccountSet(QStringLiteral("是否确定更换账套？更换前将自动关闭当前账套！")))
        logInToAccountSet();
}

void MainWindow::changeServerSettings()
{
    // The logout comes before the connection dialog, so it goes out under the settings of the
    // server being left.
    if (!leaveAccountSet(QStringLiteral("是否确定更改服务器配置？更换前将自动关闭当前账套！")))
        return;
    bool connected = false;
    if (m_connectRunner) {
        connected = m_connectRunner();
    } else {
        ConnectionDialog dialog(Session().ConnectDialogTopLevel ? nullptr : this);
        dialog.setMode(1);
        connected = dialog.exec() == QDialog::Accepted;
    }
    // A new server must run this client's build, as at start-up.
    if (connected && !AcceptServerBuild()) {
        ExitApplication();
        return;
    }
    // Also reached when the connection dialog was cancelled: the old session has already ended, so
    // a log-in is needed in either case.
    logInToAccountSet();
}

// --- Exit -------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window itself never closes: the program ends through the exit path.
    event->ignore();
    askToExit();
}

void MainWindow::askToExit()
{
    if (m_exiting)
        return;
    // Stopped while the questions are open, so the idle lock does not come up over them; a "否"
    // starts the timers again.
    setTimersOn(false);
    const core::ClientSession &session = Session();
    // A downloaded update ends the program without the exit question, but
    // changed receipts are asked about all the same.
    const bool updateWaits =
        !session.UpgraderPath.isEmpty() && QFileInfo::exists(session.UpgraderPath) && !session.UpgraderBlocked;
    // The order matters: a waiting update skips the first question through the short circuit, but
    // mayDropChildWork is asked in both cases, and last, so no receipt is asked about when the
    // user stays.
    if ((updateWaits || coreui::ShowQuestion(TransText(QStringLiteral("是否确定退出系统？")))) &&
        mayDropChildWork(true))
        ExitApplication();
    else
        setTimersOn(true);
}

// Returns false at the first window whose work must be kept. showEach brings each such window to
// the front before asking; the lock passes false because its work stays hidden.
bool MainWindow::mayDropChildWork(bool showEach)
{
    // All are asked before any closes: a "否" to the last keeps the first too.
    for (QMdiSubWindow *window : m_mdi->subWindowList()) {
        // Windows that do not implement UnsavedWork have nothing to ask about and are passed over.
        auto *work = dynamic_cast<coreui::UnsavedWork *>(window->widget());
        if (!work || !work->hasUnsavedWork())
            continue;
        if (showEach)
            activateSubWindow(window);
        if (!work->mayDropUnsavedWork())
            return false;
    }
    return true;
}

void MainWindow::ExitApplication()
{
    if (m_exiting)
        return;
    // From here on commands, session loads, the idle lock and a second exit return at once.
    m_exiting = true;
    setTimersOn(false);
    coreui::WaitWindow::on(this, Session().WaitExitText);
    QPointer<MainWindow> self(this);
    // Copied for the worker, which hands it back to the UI thread to run; it takes the place of
    // the logout request.
    std::function<void()> notice = m_logoutNotice;
    coreui::StartWorker(this, [self, notice](const coreui::OwnerRef &) {
        try {
            if (notice) {
                coreui::RunOnUiThread(coreui::OwnerRef(self.data()), notice);
            } else {
                core::HttpClient client;
                core::PostLogout(client);
            }
        } catch (...) {
        }
        // A separate try, so the temp folder is cleared even when the logout failed. Neither
        // failure holds up the exit.
        try {
            core::ClearTempFolder();
        } catch (...) {
        }
        coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self] {
            coreui::WaitWindow::off(self);
            self->FinishExit();
        });
    });
}

void MainWindow::FinishExit()
{
    // The local databases are closed before the update program may replace them.
    coreui::CloseLocalConnections();
    Q_EMIT exitFinished();
    // A handler set here replaces the end of the process and the start of the upgrader.
    if (m_finishExit) {
        m_finishExit();
        return;
    }
    // exit(), not quit(): quit() first asks every window to close, and the
    // main window refuses that by design.
    QCoreApplication::exit(0);
    const core::ClientSession &session = Session();
    StartVerifiedUpgrader(session.UpgraderPath, session.UpgraderBlocked, UpdatePublicKeySetting());
}

} // namespace shell
