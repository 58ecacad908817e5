/*
 * Runs the log-in window for start-up, change of operator, lock and change of account set. The
 * first show fills the boxes for the mode, and one popup panel serves both pick boxes. Log-in and
 * list loading follow the same path: read the widgets on the UI thread, post from a worker, and
 * come back to the UI thread to change session, table and widgets. m_loginRunning holds off
 * closing, a second log-in and new popups, and m_popupLoading lets one list load run at a time. A
 * successful log-in fills the session before the dialog accepts; a failed one leaves it open.
 */
#include "LoginDialog.h"

#include "AboutDialog.h"
#include "ChangePasswordDialog.h"
#include "ClickLabel.h"
#include "ConnectionDialog.h"
#include "LoginPickBox.h"
#include "LoginPickRequest.h"
#include "LoginPopupPanel.h"
#include "RememberedLogin.h"
#include "StartUp.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTableModel.h"
#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGridModel.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

using core::Session;
using core::TransText;

LoginDialog::LoginDialog(QWidget *owner) : BorderlessDialog(owner)
{
    // This holds for every mode, the lock included, because the mode is set only after
    // construction. The flag comes back with a successful log-in.
    Session().LoggedIn = false;
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("系统登陆"));

    QVBoxLayout *layout = addTitledLayout(QStringLiteral("系统登陆"));

    auto *form = new QFormLayout;
    form->setVerticalSpacing(14);
    m_accountSetBox = new LoginPickBox(contentArea());
    m_operatorBox = new LoginPickBox(contentArea());
    m_passwordEdit = new QLineEdit(contentArea());
    m_accountSetBox->setObjectName(QStringLiteral("accountSetBox"));
    m_operatorBox->setObjectName(QStringLiteral("operatorBox"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setPlaceholderText(QStringLiteral("请输入密码"));
    form->addRow(QStringLiteral("账   套："), m_accountSetBox);
    form->addRow(QStringLiteral("操作员："), m_operatorBox);
    form->addRow(QStringLiteral("密   码："), m_passwordEdit);
    layout->addLayout(form);
    m_rememberPasswordBox = new QCheckBox(QStringLiteral("记住密码"), contentArea());
    m_rememberPasswordBox->setObjectName(QStringLiteral("rememberPasswordBox"));
    layout->addWidget(m_rememberPasswordBox);
    layout->addSpacing(12);

    m_loginButton = new QPushButton(QStringLiteral("登陆(&O)"), contentArea());
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), contentArea());
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Qt makes buttons in a dialog auto-default, and a focused one then takes Enter for itself.
    // With this off on both, Enter still means log-in while the cancel button has the focus.
    m_loginButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);
    // Enter anywhere in the dialog logs in, the password box included; the
    // pick boxes keep Enter for moving on to the next box.
    m_loginButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    m_serverSettingsButton = new QToolButton(contentArea());
    m_serverSettingsButton->setObjectName(QStringLiteral("serverSettingsButton"));
    m_serverSettingsButton->setText(QStringLiteral("修改服务器配置"));
    m_serverSettingsButton->setToolTip(QStringLiteral("点击修改服务器配置"));
    m_serverSettingsButton->setAutoRaise(true);
    // The mode is not known yet; prepareForShow shows the button at start-up only.
    m_serverSettingsButton->hide();
    addManualRow(layout, m_serverSettingsButton);
    m_versionLabel = new ClickLabel(QString(), contentArea());
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    layout->addWidget(m_versionLabel, 0, Qt::AlignHCenter);
    addMakerLinks(layout);

    m_pickPanel = new LoginPopupPanel(this);
    m_pickPanel->hide();
    // Rows reach the list through a chain: m_pop holds them, m_popModel exposes the table, and
    // m_popColumns lays columns over it for the view. A row number of the view must go back
    // through m_popColumns before it is used on m_pop.
    m_popModel = new core::MemTableModel(&m_pop, this);
    m_popModel->setEditable(false);
    m_popColumns = new coreui::ConfiguredGridModel(this);
    m_popColumns->setAmountCellColours(false);
    m_popColumns->setSourceModel(m_popModel);
    m_pickPanel->list()->setModel(m_popColumns);

    connect(m_loginButton, &QPushButton::clicked, this, &LoginDialog::logIn);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginDialog::cancelLogin);
    connect(m_serverSettingsButton, &QToolButton::clicked, this, &LoginDialog::editServerSettings);
    connect(m_versionLabel, &ClickLabel::clicked, this, &LoginDialog::showVersion);
    connect(m_accountSetBox, &LoginPickBox::popupRequested, this, &LoginDialog::dropDownAccountSets);
    connect(m_operatorBox, &LoginPickBox::popupRequested, this, &LoginDialog::dropDownOperators);
    connect(m_accountSetBox, &LoginPickBox::enterPressed, this, [this] { m_operatorBox->setFocus(); });
    connect(m_operatorBox, &LoginPickBox::enterPressed, this, [this] { m_passwordEdit->setFocus(); });
    connect(m_pickPanel->searchEdit(), &QLineEdit::textChanged, this, &LoginDialog::searchPickList);
    connect(m_pickPanel->searchButton(), &QToolButton::clicked, this, &LoginDialog::searchPickList);
    connect(m_pickPanel->refreshButton(), &QToolButton::clicked, this, &LoginDialog::refreshPickList);
    connect(m_pickPanel->closeButton(), &QToolButton::clicked, this, &LoginDialog::closePickList);
    connect(m_pickPanel->clearButton(), &QToolButton::clicked, this, &LoginDialog::clearPick);
    connect(m_pickPanel, &LoginPopupPanel::pickRequested, this, &LoginDialog::pickCurrentRow);
}

LoginDialog::~LoginDialog()
{
    // m_pop is a member and dies before the child objects, which the QObject base deletes later.
    // View and model let go of it here, or they would be left pointing at a destroyed table.
    m_pickPanel->list()->setModel(nullptr);
    m_popModel->setTable(nullptr);
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    return BorderlessDialog::eventFilter(watched, event);
}

void LoginDialog::showEvent(QShowEvent *event)
{
    BorderlessDialog::showEvent(event);
    // Only the first show fills the boxes. When editServerSettings hides the dialog and shows it
    // again, the picks and the typed password stay as they were.
    if (!m_shown) {
        m_shown = true;
        prepareForShow();
    }
}

void LoginDialog::prepareForShow()
{
    core::ClientSession &session = Session();
    m_serverSettingsButton->setVisible(m_mode == LoginStartup);
    m_versionLabel->setText(VersionLabelText());
    // The lock asks the same operator back: both boxes are filled from the session and disabled,
    // which leaves the password as the only thing to enter.
    if (m_mode == LoginLock) {
        setWindowTitle(TransText(QStringLiteral("离开锁定")));
        heading()->setText(windowTitle());
        m_accountSetBox->setPick(session.accountid, session.AccountSetName);
        m_operatorBox->setPick(session.opid, session.OperatorName);
        m_accountSetBox->setEnabled(false);
        m_operatorBox->setEnabled(false);
        m_passwordEdit->clear();
        m_rememberPasswordBox->setEnabled(false);
        m_passwordEdit->setFocus();
        return;
    }
    // The boxes start empty, and the branches below fill in what the mode knows. A change of
    // account set matches none of them, so it keeps the empty boxes and starts at the account set.
    m_accountSetBox->clearPick();
    m_operatorBox->clearPick();
    m_passwordEdit->clear();
    m_remembered = RememberedLogin::read(session.AppDir);
    // The account set stays as it is but can still be changed; the operator has to be picked anew.
    if (m_mode == LoginChangeOperator) {
        m_accountSetBox->setPick(session.accountid, session.AccountSetName);
        m_operatorBox->setFocus();
        return;
    }
    // Remembered values are used at start-up only, and in two steps. With account id 3 and
    // operator id 0, the account set is filled and the focus goes to the operator box; with
    // operator id 5 the password is filled too and the focus goes to the log-in button.
    if (m_mode == LoginStartup && m_remembered.accountId > 0) {
        m_accountSetBox->setPick(m_remembered.accountId, m_remembered.accountName);
        if (m_remembered.operatorId >= 1) {
            m_operatorBox->setPick(m_remembered.operatorId, m_remembered.operatorName);
            m_passwordEdit->setText(m_remembered.password);
            m_rememberPasswordBox->setChecked(true);
            m_loginButton->setFocus();
        } else {
            m_operatorBox->setFocus();
        }
        return;
    }
    m_accountSetBox->setFocus();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    // The running log-in reports back to this dialog, so the window stays until the reply has been
    // handled.
    if (m_loginRunning) {
        event->ignore();
        return;
    }
    BorderlessDialog::closeEvent(event);
}

int LoginDialog::exec()
{
    // Clears the result of an earlier run.
    setResult(0);
    const Qt::WindowModality modality = windowModality();
    // Qt applies a changed modality only when a window is shown, so it is set before show() and
    // put back after the loop.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // The loop ends with finished, which accept and reject send, and not with the window becoming
    // hidden.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
    setWindowModality(modality);
    return result();
}

void LoginDialog::logIn()
{
    if (m_loginRunning)
        return;
    // Only the two picks are checked. An empty password goes to the server like any other, since
    // an operator with a reset password has to log in that way.
    if (m_accountSetBox->text().isEmpty()) {
        coreui::ShowInfo(TransText(QStringLiteral("账套不能为空，请重新选择！")));
        return;
    }
    if (m_operatorBox->text().isEmpty()) {
        coreui::ShowInfo(TransText(QStringLiteral("操作员不能为空，请重新选择！")));
        return;
    }
    startLogin();
}

void LoginDialog::cancelLogin()
{
    if (m_loginRunning)
        return;
    // reject() asks the question in these cases, so asking here as well would put it twice.
    if (leavingEndsProgram()) {
        reject();
        return;
    }
    const QString question = m_mode == LoginChangeOperator ? QStringLiteral("是否确定取消更换操作员？")
                                                           : QStringLiteral("是否确定退出系统？");
    if (!coreui::ShowQuestion(TransText(question)))
        return;
    // The question has been answered, so the base class closes the dialog directly.
    // m_exitRequested keeps its value, and the caller learns of the cancel from the result.
    BorderlessDialog::reject();
}

void LoginDialog::reject()
{
    if (m_loginRunning)
        return;
    if (leavingEndsProgram()) {
        if (!coreui::ShowQuestion(TransText(QStringLiteral("是否确定退出系统？"))))
            return;
        // Set only after a Yes; after a No the dialog stays open and the flag is untouched.
        m_exitRequested = true;
    }
    BorderlessDialog::reject();
}

bool LoginDialog::leavingEndsProgram() const
{
    // Behind the lock and after the account set was closed there is nothing
    // to go back to: leaving the dialog means leaving the program. So it is
    // after a change of operator whose log-in was logged out again: the
    // previous operator's session ended with that log-in.
    return m_mode == LoginLock || m_mode == LoginChangeAccountSet || (m_mode == LoginChangeOperator && m_sessionEnded);
}

bool LoginDialog::setNewPassword(QString *password)
{
    ChangePasswordDialog dialog(this);
    // The new password goes back to the caller, which needs it for the remembered log-in in place
    // of the one typed in the dialog.
    if (dialog.exec() == QDialog::Accepted) {
        *password = dialog.newPasswordEdit()->text();
        return true;
    }
    // The session may do nothing else: it ends, and this dialog stays for
    // another log-in.
    SendLogoutNotice(this);
    core::ClientSession &session = Session();
    session.LoggedIn = false;
    // Stays set for the rest of the dialog's life, even if the next log-in fails, because
    // leavingEndsProgram relies on it.
    m_sessionEnded = true;
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
    return false;
}

void LoginDialog::editServerSettings()
{
    if (m_mode != LoginStartup || m_loginRunning)
        return;
    core::ClientSession &session = Session();
    session.ConnectDialogTopLevel = true; // there is no main window yet
    // The flag serves as the connection dialog's answer: cleared before, read after it has run,
    // then set to true whatever the answer was.
    session.ServerConnected = false;
    // While this dialog is hidden the connection dialog is the only window:
    // its closing must not count as the last window closing and end the program.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    hide();
    bool connected = false;
    {
        // The inner block destroys the connection dialog before this one is shown again or closed.
        ConnectionDialog dialog(this);
        dialog.setMode(2);
        dialog.exec();
        connected = session.ServerConnected;
    }
    session.ServerConnected = true;
    if (connected && !AcceptServerBuild()) {
        // The new server and this client cannot work together: the start ends.
        QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
        // Set by hand, because reject() leaves the flag alone at start-up. The base class then
        // sends finished, which ends exec() although the dialog is hidden at this point.
        m_exitRequested = true;
        BorderlessDialog::reject();
        return;
    }
    show();
    // Put back only when this dialog is visible again, so there is no moment without a window
    // while the setting is active.
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    if (connected) {
        raise();
        activateWindow();
    }
}

void LoginDialog::showVersion()
{
    coreui::ShowInfo(m_versionLabel->text());
}

void LoginDialog::startLogin()
{
    const core::ClientSession &session = Session();
    // Everything the request needs is copied here, because the worker must not touch widgets. The
    // reply is later matched with these same picks: the popups do not open while m_loginRunning is
    // set.
    LoginRequestInput input;
    input.mode = m_mode;
    input.accountId = m_accountSetBox->tag();
    input.chosenOperatorId = m_operatorBox->tag();
    input.currentOperatorId = session.opid;
    input.password = m_passwordEdit->text();
    input.loginguid = session.loginguid;
    input.loginclt = session.loginclt;
    input.loginmachine = session.loginmachine;
    m_loginRunning = true;
    coreui::WaitWindow::on(this, TransText(QStringLiteral("正在登陆系统，请稍候......")));
    const QString baseUrl = session.BaseUrl;
    QPointer<LoginDialog> self(this);
    coreui::StartWorker(this, [self, input, baseUrl](const coreui::OwnerRef &) {
        LoginOutcome outcome;
        try {
            // The client is made inside the worker and lives for this one request.
            core::HttpClient client;
            outcome = PostLogin(client, baseUrl, input);
        } catch (...) {
            // Drops anything half filled before the exception. loggedIn is then unset, which the
            // code below treats as a failed log-in.
            outcome = LoginOutcome();
            outcome.message = TransText(QStringLiteral("登陆错误！"));
        }
        coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, outcome, input] {
            coreui::WaitWindow::off(self);
            // Cleared before any message or further dialog, since logIn, reject and closeEvent do
            // nothing while it is set.
            self->m_loginRunning = false;
            core::ClientSession &session = Session();
            // An unreadable reply leaves LoggedIn as it was (cleared when the
            // dialog was made); a refusal clears it.
            if (outcome.loggedIn)
                session.LoggedIn = *outcome.loggedIn;
            if (!outcome.loggedIn || !*outcome.loggedIn) {
                coreui::ShowInfo(outcome.message);
                Q_EMIT self->loginFinished(false);
                return;
            }
            if (!outcome.message.isEmpty())
                coreui::ShowInfo(outcome.message);
            // The whole reply was read: the session takes it in one step.
            session.AccountSetName = self->m_accountSetBox->text();
            // The ids come from the boxes and not from the reply, so box text and tag must belong
            // together; setPick sets both at once.
            session.accountid = self->m_accountSetBox->tag();
            session.OperatorName = self->m_operatorBox->text();
            session.opid = self->m_operatorBox->tag();
            session.SessionToken = outcome.sessionToken;
            // If the reply brought no rights, the session keeps the values it had, the idle limit
            // leavemin among them.
            if (outcome.rightsRead) {
                session.rightname = outcome.rightname;
                session.rightdetail = outcome.rightdetail;
                session.leavemin = outcome.leavemin;
                session.departmentid = outcome.departmentid;
                session.departmentname = outcome.departmentname;
                session.printwayid = outcome.printwayid;
                session.printwayname = outcome.printwayname;
            }
            QString password = input.password;
            // This comes after the session was filled. When no new password is set, the log-in
            // counts as failed: nothing is remembered, accept() is not reached and the dialog
            // stays open.
            if (outcome.passwordChangeOnly && !self->setNewPassword(&password)) {
                Q_EMIT self->loginFinished(false);
                return;
            }
            // The lock leaves the remembered log-in as it is; its check box is disabled there. In
            // the other modes an unticked box writes an empty record over the earlier one.
            if (self->m_mode != LoginLock) {
                RememberedLogin remembered;
                if (self->m_rememberPasswordBox->isChecked()) {
                    remembered.accountId = session.accountid;
                    remembered.accountName = session.AccountSetName;
                    remembered.operatorId = session.opid;
                    remembered.operatorName = session.OperatorName;
                    remembered.password = password;
                }
                remembered.write(session.AppDir);
            }
            // Listeners run before accept(), so they see the filled session while exec() has not
            // yet returned.
            Q_EMIT self->loginFinished(true);
            self->accept();
        });
    });
}

// --- Pick lists -----------------------------------------------------------

LoginPickBox *LoginDialog::popupBox() const
{
    // m_pickKind is set when a list is dropped down and says which box the shared panel currently
    // serves.
    return m_pickKind == PopupAccountSets ? m_accountSetBox : m_operatorBox;
}

void LoginDialog::dropDownAccountSets()
{
    if (!m_accountSetBox->isEnabled() || m_loginRunning)
        return;
    m_pickKind = PopupAccountSets;
    // A condition that always holds, the same text LoginPopupFilter gives for an empty search.
    m_pickFilter = QStringLiteral(" 1=1");
    m_pickBusy = true; // emptying the search box must not start a load of its own
    m_pickPanel->searchEdit()->clear();
    m_pickBusy = false;
    m_pickPanel->popupBelow(m_accountSetBox);
    resetPickList();
}

void LoginDialog::dropDownOperators()
{
    if (!m_operatorBox->isEnabled() || m_loginRunning)
        return;
    m_pickKind = PopupOperators;
    m_pickFilter = QStringLiteral(" 1=1");
    m_pickBusy = true;
    m_pickPanel->searchEdit()->clear();
    m_pickBusy = false;
    // Operators are listed for one account set, whose id goes out with the request. A tag of 0
    // means none was picked, so the panel is not opened.
    if (m_accountSetBox->tag() < 1) {
        m_accountSetBox->setFocus();
        coreui::ShowInfo(TransText(QStringLiteral("请先选择账套！")));
        return;
    }
    m_pickPanel->popupBelow(m_operatorBox);
    resetPickList();
}

void LoginDialog::resetPickList()
{
    m_pickBusy = true;
    // The model lets go of the table before it is closed and gets it back empty. The rows of the
    // other box thus vanish at once, before the new ones arrive.
    m_popModel->setTable(nullptr);
    m_pop.close();
    m_popModel->setTable(&m_pop);
    startPickListLoad();
    m_pickBusy = false;
}

void LoginDialog::setPickListBusy(bool busy)
{
    m_pickPanel->list()->setUpdatesEnabled(!busy);
    coreui::ShowBusy(m_pickPanel->busyIndicator(), busy);
    m_pickPanel->searchEdit()->setReadOnly(busy);
    // With the first row selected, a pick works without choosing a row first.
    if (!busy && m_pop.rowCount() > 0)
        m_pickPanel->list()->selectRow(0);
}

void LoginDialog::startPickListLoad()
{
    if (m_popupLoading) {
        // Several requests during one load lead to a single further load. If the account sets are
        // dropped down while operators are loading, the reload takes the kind and filter in force
        // when it starts.
        m_pendingReload = true; // the newest search wins once the running load ends
        return;
    }
    m_popupLoading = true;
    setPickListBusy(true);
    const int kind = m_pickKind;
    const QString condition = LoginPopupCondition(kind, m_pickFilter);
    m_pickCondition = condition;
    const int accountId = m_accountSetBox->tag();
    const int operatorId = m_operatorBox->tag();
    const QString baseUrl = Session().BaseUrl;
    QPointer<LoginDialog> self(this);
    coreui::StartWorker(this, [self, kind, condition, accountId, operatorId, baseUrl](const coreui::OwnerRef &) {
        // Each load fills a table of its own, so m_pop is touched on the UI thread only. The
        // shared pointer carries the table from the worker to that thread.
        auto rows = std::make_shared<core::MemTable>();
        QString result;
        try {
            core::HttpClient client;
            result = PostGetLoginData(client, baseUrl, *rows, accountId, operatorId, kind, condition);
        } catch (...) {
            rows->close();
            result = TransText(kind == PopupAccountSets ? QStringLiteral("加载账套失败！")
                                                        : QStringLiteral("登陆账套失败！"));
        }
        coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, rows, result, kind] {
            self->m_popupLoading = false;
            // If the other list was opened in the meantime, these rows do not fit its columns and
            // are dropped; the pending reload brings the right ones.
            if (kind == self->m_pickKind) {
                self->m_pop.takeOver(*rows);
                self->m_popColumns->setColumns(LoginPopupColumns(kind));
                self->m_pickPanel->fitColumns();
            }
            self->m_pickResult = result;
            self->setPickListBusy(false);
            // A superseded load ends here: its message is not shown and popupLoaded is sent only
            // for the last one.
            if (self->m_pendingReload) {
                self->m_pendingReload = false;
                self->startPickListLoad();
                return;
            }
            if (result != QStringLiteral("ok"))
                coreui::ShowInfo(result);
            Q_EMIT self->popupLoaded(result);
        });
    });
}

void LoginDialog::searchPickList()
{
    if (m_pickBusy)
        return;
    // The filter is kept, so a refresh repeats the last search and not the full list.
    m_pickFilter = LoginPopupFilter(m_pickKind, m_pickPanel->searchEdit()->text());
    startPickListLoad();
}

void LoginDialog::refreshPickList()
{
    if (m_pickKind == PopupOperators && m_accountSetBox->tag() < 1) {
        coreui::ShowInfo(TransText(QStringLiteral("请先选择账套！")));
        return;
    }
    startPickListLoad();
}

void LoginDialog::closePopup(LoginPickBox *box)
{
    m_pickPanel->hide();
    box->setFocus();
    box->setCursorPosition(box->text().size());
}

void LoginDialog::closePickList()
{
    closePopup(popupBox());
}

void LoginDialog::clearPick()
{
    // An operator belongs to an account set, so the operator goes in both cases, the account set
    // only when its own list is open.
    m_operatorBox->clearPick();
    if (m_pickKind == PopupAccountSets)
        m_accountSetBox->clearPick();
    closePickList();
}

void LoginDialog::pickCurrentRow()
{
    // The rows are about to be replaced, so a pick made now could mean a row that is gone.
    if (m_popupLoading)
        return;
    const QModelIndex current = m_pickPanel->list()->currentIndex();
    // Without a current row the first one is taken. In an empty list row 0 fails the range check
    // below, and the pick is cleared.
    const int row = current.isValid() ? m_popColumns->tableRow(current.row()) : 0;
    const bool operators = m_pickKind == PopupOperators;
    const int idColumn = m_pop.fieldIndex(operators ? u"staffid" : u"sysinfoid");
    const int nameColumn = m_pop.fieldIndex(operators ? u"name" : u"accountname");
    // A closed table, a row out of range or a missing column clears the picks in the same way as
    // clearPick.
    if (!m_pop.isOpen() || row < 0 || row >= m_pop.rowCount() || idColumn < 0 || nameColumn < 0) {
        m_operatorBox->clearPick();
        if (m_pickKind == PopupAccountSets)
            m_accountSetBox->clearPick();
    } else if (operators) {
        m_operatorBox->setPick(int(m_pop.integer(row, idColumn)), m_pop.text(row, nameColumn));
    } else {
        m_accountSetBox->setPick(int(m_pop.integer(row, idColumn)), m_pop.text(row, nameColumn));
        // The operator has to be picked again after each pick of an account set, even if the same
        // one was chosen.
        m_operatorBox->clearPick();
    }
    closePopup(popupBox());
}

} // namespace shell
