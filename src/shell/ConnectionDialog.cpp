#include "ConnectionDialog.h"

#include "ClickLabel.h"
#include "SecretStore.h"
#include "ShellLinks.h"

#include "core/ClientSession.h"
#include "core/ErrorLog.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/TransText.h"
#include "core/WebService.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WaitPopup.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

using core::Session;
using core::TransText;

namespace {

// What the attempt read from srvcfg.
struct StoredConnection {
    bool present = false;
    int method = 0;
    QString address;
    int port = 0;
    QString code;
};

bool ReadStoredConnection(core::MemTable &table, StoredConnection *stored, QString *error)
{
    if (!coreui::ReadLocalQuery(coreui::LocalDb::ConCfg, QStringLiteral("select * from srvcfg"), {}, table, error))
        return false;
    if (table.rowCount() > 0) {
        stored->present = true;
        stored->method = int(table.integer(0, table.fieldIndex(u"srvflag")));
        stored->address = table.text(0, table.fieldIndex(u"srvname"));
        stored->port = int(table.integer(0, table.fieldIndex(u"srvport")));
        stored->code = SecretStore::Unprotect(table.text(0, table.fieldIndex(u"srvpwd")));
    }
    return true;
}

bool WriteStoredConnection(bool rowExists, const ServerFields &fields, QString *error)
{
    // Empty texts are stored as empty texts: the columns take no NULL.
    const auto text = [](const QString &value) { return QVariant(value.isEmpty() ? QStringLiteral("") : value); };
    const QString sealed = SecretStore::Protect(fields.code);
    const QVariantList binds{fields.method, text(fields.address), fields.portText.trimmed().toInt(), text(sealed)};
    if (!rowExists)
        return coreui::ExecLocalStatement(
            coreui::LocalDb::ConCfg,
            QStringLiteral("insert into srvcfg (srvflag, srvname, srvport, srvpwd) values (?, ?, ?, ?)"), binds, error);
    return coreui::ExecLocalStatement(coreui::LocalDb::ConCfg,
                                      QStringLiteral("update srvcfg set srvflag = ?, srvname = ?, srvport = ?, "
                                                     "srvpwd = ? where rowid = (select min(rowid) from srvcfg)"),
                                      binds, error);
}

bool IsWebLink(const QString &url)
{
    const QUrl parsed(url);
    return parsed.isValid() && (parsed.scheme() == QStringLiteral("http") || parsed.scheme() == QStringLiteral("https"));
}

} // namespace

ConnectionDialog::ConnectionDialog(QWidget *owner) : BorderlessDialog(owner)
{
    setWindowTitle(QStringLiteral("服务器配置"));
    QVBoxLayout *layout = addTitledLayout(QStringLiteral("服务器配置"));

    auto *form = new QFormLayout;
    form->setVerticalSpacing(14);
    ComboBox1 = new QComboBox(contentArea());
    Edit1 = new QLineEdit(contentArea());
    Edit1->setToolTip(TransText(QStringLiteral("*服务器IP或域名或解析帐号")));
    Edit1->setPlaceholderText(Edit1->toolTip());
    Edit2 = new QLineEdit(contentArea());
    Edit3 = new QLineEdit(contentArea());
    Edit3->setEchoMode(QLineEdit::Password);
    Edit3->setToolTip(TransText(QStringLiteral("*在服务器中设置，默认为空")));
    Edit3->setPlaceholderText(Edit3->toolTip());
    form->addRow(QStringLiteral("连接方式："), ComboBox1);
    form->addRow(QStringLiteral("连接地址："), Edit1);
    form->addRow(QStringLiteral("端口号："), Edit2);
    form->addRow(QStringLiteral("验证码："), Edit3);
    layout->addLayout(form);
    layout->addSpacing(20);

    BitBtn1 = new QPushButton(QStringLiteral("连接服务器(&O)"), contentArea());
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), contentArea());
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    SpeedButton1 = new QToolButton(contentArea());
    SpeedButton1->setText(QStringLiteral("点击试用"));
    SpeedButton1->setToolTip(QStringLiteral("点击连接到官方试用服务器"));
    SpeedButton1->setAutoRaise(true);
    LB_UseDoc = new ClickLabel(QStringLiteral("使用说明"), contentArea());
    LB_UseDoc->setToolTip(QStringLiteral("点击查看软件使用说明"));
    auto *links = new QHBoxLayout;
    links->addWidget(SpeedButton1);
    links->addStretch();
    links->addWidget(LB_UseDoc);
    layout->addLayout(links);
    layout->addStretch();

    LB_OfficialURL = new ClickLabel(Session().MakerSiteUrl, contentArea());
    LB_OfficialURL->setToolTip(QStringLiteral("点击打开官方网站"));
    LB_CopyRight_S = new ClickLabel(TransText(Session().CopyrightShortText), contentArea());
    layout->addWidget(LB_OfficialURL, 0, Qt::AlignHCenter);
    layout->addWidget(LB_CopyRight_S, 0, Qt::AlignHCenter);

    LB_UseDoc->setVisible(!UserManualPath().isEmpty());
    LB_OfficialURL->setVisible(!Session().MakerSiteUrl.isEmpty());

    connect(BitBtn1, &QPushButton::clicked, this, &ConnectionDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &ConnectionDialog::BitBtn2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &ConnectionDialog::SpeedButton1Click);
    connect(LB_UseDoc, &ClickLabel::clicked, this, [] { OpenUserManual(); });
    connect(LB_OfficialURL, &ClickLabel::clicked, this, [] {
        if (IsWebLink(Session().MakerSiteUrl))
            QDesktopServices::openUrl(QUrl(Session().MakerSiteUrl));
    });
    connect(LB_CopyRight_S, &ClickLabel::clicked, this,
            [] { coreui::ShowInfo(TransText(Session().CopyrightLongText)); });

    // Enter walks method, address, port, code, then the connect button.
    for (QWidget *field : {static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Edit1),
                           static_cast<QWidget *>(Edit2), static_cast<QWidget *>(Edit3)})
        field->installEventFilter(this);
}

ConnectionDialog::~ConnectionDialog() = default;

bool ConnectionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == ComboBox1)
                Edit1->setFocus();
            else if (watched == Edit1)
                Edit2->setFocus();
            else if (watched == Edit2)
                Edit3->setFocus();
            else if (watched == Edit3)
                BitBtn1->setFocus();
            return true;
        }
    }
    return BorderlessDialog::eventFilter(watched, event);
}

void ConnectionDialog::showEvent(QShowEvent *event)
{
    BorderlessDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void ConnectionDialog::FormShow()
{
    ComboBox1->clear();
    ComboBox1->addItems({TransText(QStringLiteral("IP地址")), TransText(QStringLiteral("域名")),
                         TransText(QStringLiteral("帐号"))});
    const QString portHint = TransText(QStringLiteral("*在服务器中设置，默认")) + QString::number(Session().ServerPort);
    Edit2->setToolTip(portHint);
    Edit2->setPlaceholderText(portHint);
    if (ConnectDialogMode == 0) {
        // Let the window appear first; the attempt shows its own wait window.
        QTimer::singleShot(0, this, &ConnectionDialog::StartAttempt);
        return;
    }
    FillServerFields(Session().ConnectMode, Session().ServerHost, Session().ServerPort, Session().ServerPwd);
    FocusAddressField();
}

void ConnectionDialog::closeEvent(QCloseEvent *event)
{
    if (m_attemptRunning) {
        event->ignore(); // the dialog is disabled while an attempt runs
        return;
    }
    Session().ConnectDialogTopLevel = false;
    BorderlessDialog::closeEvent(event);
}

void ConnectionDialog::BitBtn1Click()
{
    if (m_attemptRunning)
        return;
    if (Edit1->text().isEmpty()) {
        coreui::ShowInfo(TransText(QStringLiteral("请重新输入服务器IP/域名/帐号！")));
        Edit1->setFocus();
        return;
    }
    bool isInteger = false;
    Edit2->text().trimmed().toInt(&isInteger);
    if (!isInteger) {
        coreui::ShowInfo(TransText(QStringLiteral("端口号应为整数！")));
        Edit2->setFocus();
        return;
    }
    StartAttempt();
}

void ConnectionDialog::BitBtn2Click()
{
    if (m_attemptRunning)
        return;
    Session().ConnectDialogTopLevel = false;
    reject();
}

void ConnectionDialog::SpeedButton1Click()
{
    if (m_attemptRunning)
        return;
    if (!coreui::ShowQuestion(TransText(QStringLiteral("是否确定连接到官方试用服务器？"))))
        return;
    // The test page is a web request: it runs off the UI thread.
    m_attemptRunning = true;
    coreui::WaitWindow::on(this, Session().WaitConnectText);
    QPointer<ConnectionDialog> self(this);
    coreui::StartWorker(this, [self](const coreui::OwnerRef &) {
        const QString address = core::GetPublicIpFromTestPage();
        coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, address] {
            coreui::WaitWindow::off(self);
            self->m_attemptRunning = false;
            self->ComboBox1->setCurrentIndex(0);
            self->Edit1->setText(address.trimmed());
            self->Edit2->setText(QString::number(Session().ServerPort));
            self->Edit3->clear();
            self->BitBtn1Click();
        });
    });
}

ServerFields ConnectionDialog::currentFields() const
{
    ServerFields fields;
    fields.method = qMax(0, ComboBox1->currentIndex());
    fields.address = Edit1->text();
    fields.portText = Edit2->text();
    fields.code = Edit3->text();
    return fields;
}

void ConnectionDialog::FillServerFields(int method, const QString &address, int port, const QString &code)
{
    ComboBox1->setCurrentIndex(method >= 0 && method <= 2 ? method : 0);
    Edit1->setText(address);
    Edit2->setText(QString::number(port));
    Edit3->setText(code);
}

void ConnectionDialog::FocusAddressField()
{
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

void ConnectionDialog::StartAttempt()
{
    if (m_attemptRunning)
        return;
    m_attemptRunning = true;
    coreui::StartWorker(this, [this](const coreui::OwnerRef &) { HandshakeWorker(); });
}

void ConnectionDialog::HandshakeWorker()
{
    // Runs on the worker thread: every step that touches the dialog or the
    // session goes through a hand-off; the dialog is held by a QPointer there.
    QPointer<ConnectionDialog> self(this);
    const QString waitText = Session().WaitConnectText;
    if (!coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, waitText] { coreui::WaitWindow::on(self, waitText); }))
        return;

    QString failure;
    bool ok = false;
    ServerFields fields;
    HandshakeOutcome outcome;
    try {
        core::MemTable stored;
        StoredConnection connection;
        QString error;
        if (!ReadStoredConnection(stored, &connection, &error)) {
            failure = error.isEmpty() ? QStringLiteral("读取连接配置失败") : error;
        } else {
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, connection] {
                if (self->ConnectDialogMode == 0 && !self->FirstAttemptDone) {
                    if (connection.present)
                        self->FillServerFields(connection.method, connection.address, connection.port,
                                               connection.code);
                    else
                        self->FillServerFields(Session().ConnectMode, Session().ServerHost, Session().ServerPort,
                                               Session().ServerPwd);
                }
            });
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, &fields] {
                fields = self->currentFields();
                if (fields.method == 2)
                    Session().ServerAccountName = fields.address;
            });
            core::HttpClient client;
            outcome = PerformHandshake(client, fields, Session().ClientVersionText(),
                                       [] {
                                           const QString ip = core::GetPublicIp();
                                           return ip == core::PublicIpFailureText() ? QString() : ip.trimmed();
                                       });
            // The versions are kept even when the attempt fails.
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [outcome] {
                if (outcome.srvVersion)
                    Session().SrvVersion = *outcome.srvVersion;
                if (outcome.srvSysDbVer)
                    Session().SrvSysDbVer = *outcome.srvSysDbVer;
                if (outcome.srvActDbVer)
                    Session().SrvActDbVer = *outcome.srvActDbVer;
            });
            if (!outcome.ok) {
                failure = outcome.failure;
            } else if (!WriteStoredConnection(connection.present, fields, &error)) {
                failure = error.isEmpty() ? QStringLiteral("保存连接配置失败") : error;
            } else {
                ok = true;
            }
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("连接服务器失败！");
    }
    if (!ok)
        core::WriteErrorLog(0, -1, -1, QStringLiteral("L_10000"), failure);

    coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, ok, fields, outcome] {
        self->FirstAttemptDone = true;
        coreui::WaitWindow::off(self);
        self->m_attemptRunning = false;
        if (ok) {
            core::ClientSession &session = Session();
            session.BaseUrl = outcome.baseUrl;
            session.ConnectMode = fields.method;
            session.ServerHost = fields.address;
            session.ServerPort = fields.portText.trimmed().toInt();
            session.ServerPwd = fields.code;
            session.ServerConnected = true;
            Q_EMIT self->attemptFinished(true);
            session.ConnectDialogTopLevel = false;
            self->accept();
            return;
        }
        coreui::ShowInfo(HandshakeFailureText());
        self->FocusAddressField();
        Q_EMIT self->attemptFinished(false);
    });
}

} // namespace shell
