#pragma once

#include "BorderlessDialog.h"
#include "LoginRequest.h"
#include "RememberedLogin.h"

#include "core/MemTable.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace core {
class MemTableModel;
}

namespace coreui {
class ConfiguredGridModel;
}

namespace shell {

class ClickLabel;
class LoginPickBox;
class LoginPopupPanel;

// "系统登陆": chooses an account set and an operator and logs in with
// XT_LoginUser. Modes: 1 start-up, 2 change of operator, 3 lock, 4 change of
// account set.
class LoginDialog : public BorderlessDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *owner = nullptr);
    ~LoginDialog() override;

    // One of LoginStartup, LoginChangeOperator, LoginLock, LoginChangeAccountSet;
    // set before the dialog is shown.
    void setLoginMode(int mode) { m_mode = mode; }
    int loginMode() const { return m_mode; }
    // Set when the operator cancelled a lock or a change of account set and
    // answered Yes to leaving the program: the caller ends the program.
    bool exitRequested() const { return m_exitRequested; }

    LoginPickBox *accountSetBox() const { return m_accountSetBox; }
    LoginPickBox *operatorBox() const { return m_operatorBox; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QPushButton *loginButton() const { return m_loginButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QCheckBox *rememberPasswordBox() const { return m_rememberPasswordBox; }
    QToolButton *serverSettingsButton() const { return m_serverSettingsButton; }
    LoginPopupPanel *pickPanel() const { return m_pickPanel; }

    // Runs the dialog modally until it is accepted or rejected. Unlike
    // QDialog's own run, hiding it (while "修改服务器配置" runs) does not end it.
    int exec() override;

    void logIn();
    void cancelLogin();
    // Every way out other than a log-in (cancel, the desktop's close box,
    // Alt+F4) comes here; in the lock and the change of account set it asks
    // before the program ends.
    void reject() override;
    void editServerSettings();
    void showVersion();

    // The pick lists of the two boxes.
    void dropDownAccountSets();
    void dropDownOperators();
    void searchPickList();
    void refreshPickList();
    void closePickList();
    void clearPick();
    void pickCurrentRow();
    // The where text of the last search (escaped search text included).
    const QString &pickFilter() const { return m_pickFilter; }

    const core::MemTable &popupTable() const { return m_pop; }
    bool loginRunning() const { return m_loginRunning; }

Q_SIGNALS:
    void loginFinished(bool loggedIn);
    void popupLoaded(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareForShow();
    void startLogin();
    // After a log-in with an empty (reset) password: the password dialog at
    // once. True with a new password set (in *password); cancelled, the
    // session is logged out and false.
    bool setNewPassword(QString *password);
    // Whether leaving the dialog without a log-in leaves the program.
    bool leavingEndsProgram() const;
    void resetPickList();
    void startPickListLoad();
    void setPickListBusy(bool busy);
    void closePopup(LoginPickBox *box);
    LoginPickBox *popupBox() const;

    int m_mode = LoginStartup;
    bool m_exitRequested = false;
    // A log-in of this dialog was logged out again (its password dialog was
    // cancelled); the session it replaced ended with it.
    bool m_sessionEnded = false;
    // The remembered log-in, read at each show.
    RememberedLogin m_remembered;

    // The pick list shown (PopupAccountSets or PopupOperators), its condition,
    // filter and last result; busy while the search box is set from code.
    int m_pickKind = 0;
    QString m_pickCondition;
    QString m_pickFilter;
    bool m_pickBusy = false;
    QString m_pickResult;

    LoginPickBox *m_accountSetBox;
    LoginPickBox *m_operatorBox;
    QLineEdit *m_passwordEdit;
    QPushButton *m_loginButton;
    QPushButton *m_cancelButton;
    QCheckBox *m_rememberPasswordBox;
    ClickLabel *m_versionLabel;
    QToolButton *m_serverSettingsButton;
    LoginPopupPanel *m_pickPanel;

    core::MemTable m_pop;
    core::MemTableModel *m_popModel;
    // The list's columns over the rows: captions, and the administrator flag
    // as a check box.
    coreui::ConfiguredGridModel *m_popColumns;
    bool m_shown = false;
    bool m_loginRunning = false;
    bool m_popupLoading = false;
    bool m_pendingReload = false;
};

} // namespace shell
