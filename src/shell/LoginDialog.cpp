#include "LoginDialog.h"

#include "AboutDialog.h"
#include "ClickLabel.h"
#include "ConnectionDialog.h"
#include "LoginPickBox.h"
#include "LoginPickRequest.h"
#include "LoginPopupPanel.h"
#include "RememberedLogin.h"
#include "ShellLinks.h"

#include "core/ClientSession.h"
#include "core/HttpClient.h"
#include "core/MemTableModel.h"
#include "core/TransText.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/HandOff.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

using core::Session;
using core::TransText;

LoginDialog::LoginDialog(QWidget *owner) : BorderlessDialog(owner)
{
    Session().LoggedIn = false;
    setWindowTitle(QStringLiteral("系统登陆"));

    QVBoxLayout *layout = addTitledLayout(QStringLiteral("系统登陆"));

    auto *form = new QFormLayout;
    form->setVerticalSpacing(14);
    Box_LoginAct = new LoginPickBox(contentArea());
    Box_LoginUser = new LoginPickBox(contentArea());
    MaskEdit1 = new QLineEdit(contentArea());
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setPlaceholderText(QStringLiteral("请输入密码"));
    form->addRow(QStringLiteral("账   套："), Box_LoginAct);
    form->addRow(QStringLiteral("操作员："), Box_LoginUser);
    form->addRow(QStringLiteral("密   码："), MaskEdit1);
    layout->addLayout(form);
    CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), contentArea());
    layout->addWidget(CheckBox1);
    layout->addSpacing(12);

    BitBtn1 = new QPushButton(QStringLiteral("登陆(&O)"), contentArea());
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), contentArea());
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    SpeedButton1 = new QToolButton(contentArea());
    SpeedButton1->setText(QStringLiteral("修改服务器配置"));
    SpeedButton1->setToolTip(QStringLiteral("点击修改服务器配置"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->hide();
    LB_UseDoc = new ClickLabel(QStringLiteral("使用说明"), contentArea());
    LB_UseDoc->setToolTip(QStringLiteral("点击查看软件使用说明"));
    auto *links = new QHBoxLayout;
    links->addWidget(SpeedButton1);
    links->addStretch();
    links->addWidget(LB_UseDoc);
    layout->addLayout(links);
    layout->addStretch();
    LB_Ver = new ClickLabel(QString(), contentArea());
    LB_OfficialURL = new ClickLabel(Session().MakerSiteUrl, contentArea());
    LB_OfficialURL->setToolTip(QStringLiteral("点击打开官方网站"));
    LB_CopyRight_S = new ClickLabel(TransText(Session().CopyrightShortText), contentArea());
    layout->addWidget(LB_Ver, 0, Qt::AlignHCenter);
    layout->addWidget(LB_OfficialURL, 0, Qt::AlignHCenter);
    layout->addWidget(LB_CopyRight_S, 0, Qt::AlignHCenter);
    LB_UseDoc->setVisible(!UserManualPath().isEmpty());
    LB_OfficialURL->setVisible(!Session().MakerSiteUrl.isEmpty());

    PL_Login = new LoginPopupPanel(this);
    PL_Login->hide();
    m_popModel = new core::MemTableModel(&m_pop, this);
    m_popModel->setEditable(false);
    PL_Login->cxGDBTV_Q->setModel(m_popModel);

    connect(BitBtn1, &QPushButton::clicked, this, &LoginDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &LoginDialog::BitBtn2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &LoginDialog::SpeedButton1Click);
    connect(LB_Ver, &ClickLabel::clicked, this, &LoginDialog::LB_VerClick);
    connect(LB_UseDoc, &ClickLabel::clicked, this, [] { OpenUserManual(); });
    connect(LB_OfficialURL, &ClickLabel::clicked, this, [] {
        const QUrl url(Session().MakerSiteUrl);
        if (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"))
            QDesktopServices::openUrl(url);
    });
    connect(LB_CopyRight_S, &ClickLabel::clicked, this,
            [] { coreui::ShowInfo(TransText(Session().CopyrightLongText)); });
    connect(Box_LoginAct, &LoginPickBox::popupRequested, this, &LoginDialog::Box_LoginActPropertiesInitPopup);
    connect(Box_LoginUser, &LoginPickBox::popupRequested, this,
            &LoginDialog::Box_LoginUserPropertiesInitPopup);
    connect(Box_LoginAct, &LoginPickBox::enterPressed, this, [this] { Box_LoginUser->setFocus(); });
    connect(Box_LoginUser, &LoginPickBox::enterPressed, this, [this] { MaskEdit1->setFocus(); });
    connect(MaskEdit1, &QLineEdit::returnPressed, this, &LoginDialog::BitBtn1Click);
    connect(PL_Login->Edit1, &QLineEdit::textChanged, this, &LoginDialog::SpBtSearchClick);
    connect(PL_Login->SpBtSearch, &QToolButton::clicked, this, &LoginDialog::SpBtSearchClick);
    connect(PL_Login->SpBtRefresh, &QToolButton::clicked, this, &LoginDialog::SpBtRefreshClick);
    connect(PL_Login->SpBtClose, &QToolButton::clicked, this, &LoginDialog::SpBtCloseClick);
    connect(PL_Login->SpBtClear, &QToolButton::clicked, this, &LoginDialog::SpBtClearClick);
    connect(PL_Login, &LoginPopupPanel::pickRequested, this, &LoginDialog::PickPopupRow);
}

LoginDialog::~LoginDialog()
{
    PL_Login->cxGDBTV_Q->setModel(nullptr);
    m_popModel->setTable(nullptr);
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    return BorderlessDialog::eventFilter(watched, event);
}

void LoginDialog::showEvent(QShowEvent *event)
{
    BorderlessDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void LoginDialog::FormShow()
{
    core::ClientSession &session = Session();
    SpeedButton1->setVisible(LoginMode == LoginStartup);
    LB_Ver->setText(VersionLabelText());
    if (LoginMode == LoginLock) {
        setWindowTitle(TransText(QStringLiteral("离开锁定")));
        Box_LoginAct->setPick(session.accountid, session.AccountSetName);
        Box_LoginUser->setPick(session.opid, session.OperatorName);
        Box_LoginAct->setEnabled(false);
        Box_LoginUser->setEnabled(false);
        MaskEdit1->clear();
        CheckBox1->setEnabled(false);
        MaskEdit1->setFocus();
        return;
    }
    Box_LoginAct->clearPick();
    Box_LoginUser->clearPick();
    MaskEdit1->clear();
    const RememberedLogin remembered = RememberedLogin::read(session.AppDir);
    RememberedAccountId = remembered.accountId;
    RememberedAccountName = remembered.accountName;
    RememberedOperatorId = remembered.operatorId;
    RememberedOperatorName = remembered.operatorName;
    RememberedPassword = remembered.password;
    if (LoginMode == LoginChangeOperator) {
        Box_LoginAct->setPick(session.accountid, session.AccountSetName);
        Box_LoginUser->setFocus();
        return;
    }
    if (LoginMode == LoginStartup && RememberedAccountId > 0) {
        Box_LoginAct->setPick(RememberedAccountId, RememberedAccountName);
        if (RememberedOperatorId >= 1) {
            Box_LoginUser->setPick(RememberedOperatorId, RememberedOperatorName);
            MaskEdit1->setText(RememberedPassword);
            CheckBox1->setChecked(true);
            BitBtn1->setFocus();
        } else {
            Box_LoginUser->setFocus();
        }
        return;
    }
    Box_LoginAct->setFocus();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    if (m_loginRunning) {
        event->ignore();
        return;
    }
    Session().LoginDialogTopLevel = false;
    BorderlessDialog::closeEvent(event);
}

void LoginDialog::BitBtn1Click()
{
    if (m_loginRunning)
        return;
    if (Box_LoginAct->text().isEmpty()) {
        coreui::ShowInfo(TransText(QStringLiteral("账套不能为空，请重新选择！")));
        return;
    }
    if (Box_LoginUser->text().isEmpty()) {
        coreui::ShowInfo(TransText(QStringLiteral("操作员不能为空，请重新选择！")));
        return;
    }
    StartLogin();
}

void LoginDialog::BitBtn2Click()
{
    if (m_loginRunning)
        return;
    const QString question = LoginMode == LoginChangeOperator ? QStringLiteral("是否确定取消更换操作员？")
                                                              : QStringLiteral("是否确定退出系统？");
    if (!coreui::ShowQuestion(TransText(question)))
        return;
    ExitRequested = LoginMode == LoginLock || LoginMode == LoginChangeAccountSet;
    Session().LoginDialogTopLevel = false;
    reject();
}

void LoginDialog::SpeedButton1Click()
{
    if (LoginMode != LoginStartup || m_loginRunning)
        return;
    core::ClientSession &session = Session();
    session.ConnectDialogTopLevel = true; // there is no main window yet
    session.ServerConnected = false;
    hide();
    bool connected = false;
    {
        ConnectionDialog dialog(this);
        dialog.ConnectDialogMode = 2;
        dialog.exec();
        connected = session.ServerConnected;
    }
    show();
    if (connected) {
        raise();
        activateWindow();
    }
    session.ServerConnected = true;
}

void LoginDialog::LB_VerClick()
{
    coreui::ShowInfo(LB_Ver->text());
}

void LoginDialog::StartLogin()
{
    const core::ClientSession &session = Session();
    LoginRequestInput input;
    input.mode = LoginMode;
    input.accountId = Box_LoginAct->tag();
    input.chosenOperatorId = Box_LoginUser->tag();
    input.currentOperatorId = session.opid;
    input.password = MaskEdit1->text();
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
            core::HttpClient client;
            outcome = PostLogin(client, baseUrl, input);
        } catch (...) {
            outcome = LoginOutcome();
            outcome.message = TransText(QStringLiteral("登陆错误！"));
        }
        coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, outcome, input] {
            coreui::WaitWindow::off(self);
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
            session.AccountSetName = self->Box_LoginAct->text();
            session.accountid = self->Box_LoginAct->tag();
            session.OperatorName = self->Box_LoginUser->text();
            session.opid = self->Box_LoginUser->tag();
            if (outcome.rightsRead) {
                session.rightname = outcome.rightname;
                session.rightdetail = outcome.rightdetail;
                session.leavemin = outcome.leavemin;
                session.departmentid = outcome.departmentid;
                session.departmentname = outcome.departmentname;
                session.printwayid = outcome.printwayid;
                session.printwayname = outcome.printwayname;
            }
            if (self->LoginMode != LoginLock) {
                RememberedLogin remembered;
                if (self->CheckBox1->isChecked()) {
                    remembered.accountId = session.accountid;
                    remembered.accountName = session.AccountSetName;
                    remembered.operatorId = session.opid;
                    remembered.operatorName = session.OperatorName;
                    remembered.password = input.password;
                }
                remembered.write(session.AppDir);
            }
            Q_EMIT self->loginFinished(true);
            session.LoginDialogTopLevel = false;
            self->accept();
        });
    });
}

// --- Pick lists -----------------------------------------------------------

LoginPickBox *LoginDialog::popupBox() const
{
    return PopupKind == PopupAccountSets ? Box_LoginAct : Box_LoginUser;
}

void LoginDialog::Box_LoginActPropertiesInitPopup()
{
    if (!Box_LoginAct->isEnabled() || m_loginRunning)
        return;
    PopupKind = PopupAccountSets;
    PopupFilter = QStringLiteral(" 1=1");
    PopupBusy = true; // emptying the search box must not start a load of its own
    PL_Login->Edit1->clear();
    PopupBusy = false;
    PL_Login->popupBelow(Box_LoginAct);
    SetupPopupList();
}

void LoginDialog::Box_LoginUserPropertiesInitPopup()
{
    if (!Box_LoginUser->isEnabled() || m_loginRunning)
        return;
    PopupKind = PopupOperators;
    PopupFilter = QStringLiteral(" 1=1");
    PopupBusy = true;
    PL_Login->Edit1->clear();
    PopupBusy = false;
    if (Box_LoginAct->tag() < 1) {
        Box_LoginAct->setFocus();
        coreui::ShowInfo(TransText(QStringLiteral("请先选择账套！")));
        return;
    }
    PL_Login->popupBelow(Box_LoginUser);
    SetupPopupList();
}

void LoginDialog::SetupPopupList()
{
    PopupBusy = true;
    m_popModel->setTable(nullptr);
    m_pop.close();
    m_popModel->setTable(&m_pop);
    StartPopupLoad();
    PopupBusy = false;
}

void LoginDialog::SetPopupBusy(bool busy)
{
    PL_Login->cxGDBTV_Q->setUpdatesEnabled(!busy);
    coreui::ShowBusy(PL_Login->AID_PopData, busy);
    PL_Login->Edit1->setReadOnly(busy);
    if (!busy && m_pop.rowCount() > 0)
        PL_Login->cxGDBTV_Q->selectRow(0);
}

void LoginDialog::StartPopupLoad()
{
    if (m_popupLoading) {
        m_pendingReload = true; // the newest search wins once the running load ends
        return;
    }
    m_popupLoading = true;
    SetPopupBusy(true);
    const int kind = PopupKind;
    const QString condition = LoginPopupCondition(kind, PopupFilter);
    PopupCondition = condition;
    const int accountId = Box_LoginAct->tag();
    const int operatorId = Box_LoginUser->tag();
    const QString baseUrl = Session().BaseUrl;
    QPointer<LoginDialog> self(this);
    coreui::StartWorker(this, [self, kind, condition, accountId, operatorId, baseUrl](const coreui::OwnerRef &) {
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
            if (kind == self->PopupKind)
                self->m_pop.takeOver(*rows);
            self->PopupResult = result;
            self->SetPopupBusy(false);
            QTableView *view = self->PL_Login->cxGDBTV_Q;
            const QStringList shown = kind == PopupAccountSets
                                          ? QStringList{QStringLiteral("accountname")}
                                          : QStringList{QStringLiteral("tablecode"), QStringLiteral("name"),
                                                        QStringLiteral("namecode"), QStringLiteral("by_department"),
                                                        QStringLiteral("gly_flag")};
            for (int col = 0; col < self->m_pop.fieldCount(); ++col)
                view->setColumnHidden(col, !shown.contains(self->m_pop.field(col).name, Qt::CaseInsensitive));
            if (self->m_pendingReload) {
                self->m_pendingReload = false;
                self->StartPopupLoad();
                return;
            }
            if (result != QStringLiteral("ok"))
                coreui::ShowInfo(result);
            Q_EMIT self->popupLoaded(result);
        });
    });
}

void LoginDialog::SpBtSearchClick()
{
    if (PopupBusy)
        return;
    PopupFilter = LoginPopupFilter(PopupKind, PL_Login->Edit1->text());
    StartPopupLoad();
}

void LoginDialog::SpBtRefreshClick()
{
    if (PopupKind == PopupOperators && Box_LoginAct->tag() < 1) {
        coreui::ShowInfo(TransText(QStringLiteral("请先选择账套！")));
        return;
    }
    StartPopupLoad();
}

void LoginDialog::closePopup(LoginPickBox *box)
{
    PL_Login->hide();
    box->setFocus();
    box->setCursorPosition(box->text().size());
}

void LoginDialog::SpBtCloseClick()
{
    closePopup(popupBox());
}

void LoginDialog::SpBtClearClick()
{
    Box_LoginUser->clearPick();
    if (PopupKind == PopupAccountSets)
        Box_LoginAct->clearPick();
    SpBtCloseClick();
}

void LoginDialog::PickPopupRow()
{
    if (m_popupLoading)
        return;
    const int row = PL_Login->cxGDBTV_Q->currentIndex().isValid() ? PL_Login->cxGDBTV_Q->currentIndex().row() : 0;
    const bool operators = PopupKind == PopupOperators;
    const int idColumn = m_pop.fieldIndex(operators ? u"staffid" : u"sysinfoid");
    const int nameColumn = m_pop.fieldIndex(operators ? u"name" : u"accountname");
    if (!m_pop.isOpen() || m_pop.rowCount() == 0 || row >= m_pop.rowCount() || idColumn < 0 || nameColumn < 0) {
        Box_LoginUser->clearPick();
        if (PopupKind == PopupAccountSets)
            Box_LoginAct->clearPick();
    } else if (operators) {
        Box_LoginUser->setPick(int(m_pop.integer(row, idColumn)), m_pop.text(row, nameColumn));
    } else {
        Box_LoginAct->setPick(int(m_pop.integer(row, idColumn)), m_pop.text(row, nameColumn));
        Box_LoginUser->clearPick();
    }
    closePopup(popupBox());
}

} // namespace shell
