/*
 * Reads, tries and saves the server connection the client uses. On the first show prepareForShow
 * either starts an attempt at once (m_mode 0) or fills the fields from the session and waits for
 * the user; connectToServer and the trial button lead to the same startAttempt. That puts
 * runHandshake on a worker, which reads the stored row, takes the fields, performs the handshake,
 * saves the row and hands the outcome back to the UI thread. There the dialog is accepted, or a
 * message is shown for another try. m_attemptRunning blocks a second attempt, cancelling and
 * closing meanwhile.
 */
#include "ConnectionDialog.h"

#include "SecretStore.h"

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
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

using core::Session;
using core::TransText;

namespace {

// What the attempt read from srvcfg.
struct StoredConnection {
    // Stays false when srvcfg is empty; the later save then inserts a row instead of updating one.
    bool present = false;
    int method = 0;
    QString address;
    int port = 0;
    QString code;
};

// Returns false only when the query fails. An empty table counts as success and leaves the result
// with its defaults.
bool ReadStoredConnection(core::MemTable &table, StoredConnection *stored, QString *error)
{
    if (!coreui::ReadLocalQuery(coreui::LocalDb::ConCfg, QStringLiteral("select * from srvcfg"), {}, table, error))
        return false;
    if (table.rowCount() > 0) {
        stored->present = true;
        stored->method = int(table.integer(0, table.fieldIndex(u"srvflag")));
        stored->address = table.text(0, table.fieldIndex(u"srvname"));
        stored->port = int(table.integer(0, table.fieldIndex(u"srvport")));
        // The column holds the protected form written by WriteStoredConnection, so it has to be
        // turned back before it reaches the code box.
        stored->code = SecretStore::Unprotect(table.text(0, table.fieldIndex(u"srvpwd")));
    }
    return true;
}

bool WriteStoredConnection(bool rowExists, const ServerFields &fields, QString *error)
{
    // Empty texts are stored as empty texts: the columns take no NULL.
    const auto text = [](const QString &value) { return QVariant(value.isEmpty() ? QStringLiteral("") : value); };
    const QString sealed = SecretStore::Protect(fields.code);
    // The port text is trimmed before conversion, so " 90 " is stored as 90. Text that is no
    // integer would become 0, which connectToServer keeps out by its own check.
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

} // namespace

ConnectionDialog::ConnectionDialog(QWidget *owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("connectionDialog"));
    setWindowTitle(QStringLiteral("服务器配置"));
    // This has to come first: it creates the layout that the form, the buttons and the two shared
    // rows are added to.
    QVBoxLayout *layout = addTitledLayout(QStringLiteral("服务器配置"));

    auto *form = new QFormLayout;
    form->setVerticalSpacing(14);
    m_methodBox = new QComboBox(contentArea());
    m_methodBox->setObjectName(QStringLiteral("methodBox"));
    m_addressEdit = new QLineEdit(contentArea());
    m_addressEdit->setObjectName(QStringLiteral("addressEdit"));
    m_addressEdit->setToolTip(TransText(QStringLiteral("*服务器IP或域名或解析帐号")));
    m_addressEdit->setPlaceholderText(m_addressEdit->toolTip());
    m_portEdit = new QLineEdit(contentArea());
    m_portEdit->setObjectName(QStringLiteral("portEdit"));
    m_codeEdit = new QLineEdit(contentArea());
    m_codeEdit->setObjectName(QStringLiteral("codeEdit"));
    m_codeEdit->setEchoMode(QLineEdit::Password);
    m_codeEdit->setToolTip(TransText(QStringLiteral("*在服务器中设置，默认为空")));
    m_codeEdit->setPlaceholderText(m_codeEdit->toolTip());
    form->addRow(QStringLiteral("连接方式："), m_methodBox);
    form->addRow(QStringLiteral("连接地址："), m_addressEdit);
    form->addRow(QStringLiteral("端口号："), m_portEdit);
    form->addRow(QStringLiteral("验证码："), m_codeEdit);
    layout->addLayout(form);
    layout->addSpacing(20);

    m_connectButton = new QPushButton(QStringLiteral("连接服务器(&O)"), contentArea());
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), contentArea());
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // With autoDefault off QDialog picks neither button to be pressed by Enter, which stays free
    // for the walk through the fields.
    m_connectButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_connectButton);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    m_trialButton = new QToolButton(contentArea());
    m_trialButton->setObjectName(QStringLiteral("trialButton"));
    m_trialButton->setText(QStringLiteral("点击试用"));
    m_trialButton->setToolTip(QStringLiteral("点击连接到官方试用服务器"));
    m_trialButton->setAutoRaise(true);
    addManualRow(layout, m_trialButton);
    addMakerLinks(layout);

    connect(m_connectButton, &QPushButton::clicked, this, &ConnectionDialog::connectToServer);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConnectionDialog::cancelConnection);
    connect(m_trialButton, &QToolButton::clicked, this, &ConnectionDialog::connectToTrialServer);

    // Enter walks method, address, port, code, then the connect button.
    for (QWidget *field : {static_cast<QWidget *>(m_methodBox), static_cast<QWidget *>(m_addressEdit),
                           static_cast<QWidget *>(m_portEdit), static_cast<QWidget *>(m_codeEdit)})
        field->installEventFilter(this);
}

ConnectionDialog::~ConnectionDialog() = default;

bool ConnectionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_methodBox)
                m_addressEdit->setFocus();
            else if (watched == m_addressEdit)
                m_portEdit->setFocus();
            else if (watched == m_portEdit)
                m_codeEdit->setFocus();
            else if (watched == m_codeEdit)
                m_connectButton->setFocus();
            return true;
        }
    }
    return BorderlessDialog::eventFilter(watched, event);
}

void ConnectionDialog::showEvent(QShowEvent *event)
{
    BorderlessDialog::showEvent(event);
    // A later show, such as after the dialog was hidden, keeps the typed fields and starts no new
    // attempt.
    if (!m_shown) {
        m_shown = true;
        prepareForShow();
    }
}

void ConnectionDialog::prepareForShow()
{
    m_methodBox->clear();
    // The order of the items is the method number that is stored and passed on: 0 for an IP
    // address, 1 for a domain name, 2 for an account. runHandshake relies on 2 being the account.
    m_methodBox->addItems({TransText(QStringLiteral("IP地址")), TransText(QStringLiteral("域名")),
                           TransText(QStringLiteral("帐号"))});
    const QString portHint = TransText(QStringLiteral("*在服务器中设置，默认")) + QString::number(Session().ServerPort);
    m_portEdit->setToolTip(portHint);
    m_portEdit->setPlaceholderText(portHint);
    if (m_mode == 0) {
        // Let the window appear first; the attempt shows its own wait window.
        QTimer::singleShot(0, this, &ConnectionDialog::startAttempt);
        return;
    }
    fillServerFields(Session().ConnectMode, Session().ServerHost, Session().ServerPort, Session().ServerPwd);
    focusAddressField();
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

void ConnectionDialog::connectToServer()
{
    if (m_attemptRunning)
        return;
    if (m_addressEdit->text().isEmpty()) {
        coreui::ShowInfo(TransText(QStringLiteral("请重新输入服务器IP/域名/帐号！")));
        m_addressEdit->setFocus();
        return;
    }
    bool isInteger = false;
    m_portEdit->text().trimmed().toInt(&isInteger);
    if (!isInteger) {
        coreui::ShowInfo(TransText(QStringLiteral("端口号应为整数！")));
        m_portEdit->setFocus();
        return;
    }
    startAttempt();
}

void ConnectionDialog::cancelConnection()
{
    if (m_attemptRunning)
        return;
    // The flag is also cleared in closeEvent and after a successful attempt, so it does not stay
    // set once the dialog is gone.
    Session().ConnectDialogTopLevel = false;
    reject();
}

void ConnectionDialog::connectToTrialServer()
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
            // Must be cleared before the call to connectToServer below, which returns at once
            // while it is set.
            self->m_attemptRunning = false;
            self->m_methodBox->setCurrentIndex(0);
            self->m_addressEdit->setText(address.trimmed());
            self->m_portEdit->setText(QString::number(Session().ServerPort));
            self->m_codeEdit->clear();
            self->connectToServer();
        });
    });
}

ServerFields ConnectionDialog::currentFields() const
{
    ServerFields fields;
    // currentIndex is -1 while nothing is selected; that counts as method 0.
    fields.method = qMax(0, m_methodBox->currentIndex());
    fields.address = m_addressEdit->text();
    fields.portText = m_portEdit->text();
    fields.code = m_codeEdit->text();
    return fields;
}

void ConnectionDialog::fillServerFields(int method, const QString &address, int port, const QString &code)
{
    // A stored method outside 0 to 2 falls back to 0, so 5 becomes 0. An index out of range would
    // leave the box with no selection.
    m_methodBox->setCurrentIndex(method >= 0 && method <= 2 ? method : 0);
    m_addressEdit->setText(address);
    m_portEdit->setText(QString::number(port));
    m_codeEdit->setText(code);
}

void ConnectionDialog::focusAddressField()
{
    m_addressEdit->setFocus();
    m_addressEdit->setCursorPosition(m_addressEdit->text().size());
}

void ConnectionDialog::startAttempt()
{
    if (m_attemptRunning)
        return;
    // Set before the worker starts, so a second click that comes before the worker runs is turned
    // away. The last hand-off in runHandshake clears it.
    m_attemptRunning = true;
    coreui::StartWorker(this, [this](const coreui::OwnerRef &) { runHandshake(); });
}

void ConnectionDialog::runHandshake()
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
    // No exception may escape from the worker: both handlers turn it into a failure text, so the
    // last hand-off still runs and removes the wait window.
    try {
        core::MemTable stored;
        StoredConnection connection;
        QString error;
        if (!ReadStoredConnection(stored, &connection, &error)) {
            failure = error.isEmpty() ? QStringLiteral("读取连接配置失败") : error;
        } else {
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, connection] {
                // The stored row fills the fields only for the automatic first attempt. Later
                // attempts must keep what the user typed, or the old row would overwrite each
                // correction.
                if (self->m_mode == 0 && !self->m_firstAttemptDone) {
                    if (connection.present)
                        self->fillServerFields(connection.method, connection.address, connection.port,
                                               connection.code);
                    else
                        self->fillServerFields(Session().ConnectMode, Session().ServerHost,
                                               Session().ServerPort, Session().ServerPwd);
                }
            });
            // The fields are read after they were filled, and through a reference: the handshake
            // below needs them, so this hand-off has to finish before the worker goes on.
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [self, &fields] {
                fields = self->currentFields();
                // With method 2 the address box holds an account name, which the session keeps
                // separately.
                if (fields.method == 2)
                    Session().ServerAccountName = fields.address;
            });
            core::HttpClient client;
            outcome = PerformHandshake(client, fields, Session().ClientVersionText(),
                                       [] {
                                           const QString ip = core::GetPublicIp();
                                           // The failure text is no address, so the handshake gets
                                           // an empty string in its place.
                                           return ip == core::PublicIpFailureText() ? QString() : ip.trimmed();
                                       });
            // The versions are kept even when the attempt fails.
            coreui::RunOnUiThread(coreui::OwnerRef(self.data()), [outcome] {
                // Each version is optional; a missing one leaves the session's earlier value in
                // place.
                if (outcome.srvVersion)
                    Session().SrvVersion = *outcome.srvVersion;
                if (outcome.srvSysDbVer)
                    Session().SrvSysDbVer = *outcome.srvSysDbVer;
                if (outcome.srvActDbVer)
                    Session().SrvActDbVer = *outcome.srvActDbVer;
            });
            // The row is saved after the handshake has succeeded, so an address that fails does
            // not replace the stored one. If saving fails, the whole attempt counts as failed
            // although the server answered.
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
        self->m_firstAttemptDone = true;
        coreui::WaitWindow::off(self);
        // Cleared before the dialog is accepted or the message appears, because connecting,
        // cancelling and closing are all refused while it is set.
        self->m_attemptRunning = false;
        if (ok) {
            core::ClientSession &session = Session();
            // The session is filled in before attemptFinished goes out, so a listener already
            // finds the new connection there.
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
        self->focusAddressField();
        Q_EMIT self->attemptFinished(false);
    });
}

} // namespace shell
