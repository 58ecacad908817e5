#pragma once

#include "BorderlessDialog.h"
#include "LoginRequest.h"

#include "core/MemTable.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace core {
class MemTableModel;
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

    int LoginMode = LoginStartup;
    int RememberedAccountId = 0;
    QString RememberedAccountName;
    int RememberedOperatorId = 0;
    QString RememberedOperatorName;
    QString RememberedPassword;

    // Pick lists.
    int PopupKind = 0;
    QString PopupCondition;
    QString PopupFilter;
    bool PopupBusy = false;
    QString PopupResult;

    // Set when the operator cancelled a lock or a change of account set and
    // answered Yes to leaving the program: the caller ends the program.
    bool ExitRequested = false;

    LoginPickBox *Box_LoginAct;
    LoginPickBox *Box_LoginUser;
    QLineEdit *MaskEdit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QCheckBox *CheckBox1;
    ClickLabel *LB_Ver;
    QToolButton *SpeedButton1;
    ClickLabel *LB_UseDoc;
    ClickLabel *LB_OfficialURL;
    ClickLabel *LB_CopyRight_S;
    LoginPopupPanel *PL_Login;

    void BitBtn1Click();
    void BitBtn2Click();
    void SpeedButton1Click();
    void LB_VerClick();

    void Box_LoginActPropertiesInitPopup();
    void Box_LoginUserPropertiesInitPopup();
    void SpBtSearchClick();
    void SpBtRefreshClick();
    void SpBtCloseClick();
    void SpBtClearClick();
    void PickPopupRow();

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
    void FormShow();
    void StartLogin();
    void LoginWorker(const LoginRequestInput &input);
    void SetupPopupList();
    void StartPopupLoad();
    void SetPopupBusy(bool busy);
    void closePopup(LoginPickBox *box);
    LoginPickBox *popupBox() const;

    core::MemTable m_pop;
    core::MemTableModel *m_popModel;
    bool m_shown = false;
    bool m_loginRunning = false;
    bool m_popupLoading = false;
    bool m_pendingReload = false;
};

} // namespace shell
