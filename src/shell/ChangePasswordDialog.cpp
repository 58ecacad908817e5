/*
 * Builds the password form and sends a change or a reset to the server. savePassword and
 * resetPassword each do their local checks, set m_editFlag (2 for a change, 0 for a reset) and
 * call StartPasswordSave, which reads the flag and the boxes and runs the request on a worker. The
 * server's answer comes back as text: an empty one closes the dialog, and any other is shown and
 * leaves it open.
 */
#include "ChangePasswordDialog.h"

#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/Rights.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {
using core::T;

QLineEdit *PasswordBox(QWidget *parent, const QString &name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    // This is the same limit that savePassword checks, so typing and pasting already stop at 50
    // characters.
    box->setMaxLength(50);
    return box;
}
} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("changePasswordDialog"));
    setWindowTitle(T("更改登陆密码"));
    setFixedSize(347, 301);
    m_operator = new QLineEdit(this);
    m_operator->setObjectName(QStringLiteral("operatorEdit"));
    m_operator->setReadOnly(true);
    m_old = PasswordBox(this, QStringLiteral("oldPasswordEdit"));
    m_new = PasswordBox(this, QStringLiteral("newPasswordEdit"));
    m_repeat = PasswordBox(this, QStringLiteral("repeatPasswordEdit"));
    m_reset = new QPushButton(T("重置密码为空"), this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->setFlat(true);
    m_reset->setStyleSheet(QStringLiteral("color:blue;text-decoration:underline;"));
    m_save = new QPushButton(T("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_exit = new QPushButton(T("退出(&C)"), this);
    m_exit->setObjectName(QStringLiteral("exitButton"));

    auto *panel = new QGroupBox(this);
    auto *form = new QFormLayout(panel);
    form->addRow(T("操作员："), m_operator);
    form->addRow(T("旧密码："), m_old);
    form->addRow(T("新密码："), m_new);
    form->addRow(T("重复新密码："), m_repeat);
    auto *side = new QVBoxLayout;
    side->addWidget(m_reset);
    side->addStretch();
    side->addWidget(m_save);
    side->addWidget(m_exit);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(side);

    for (QLineEdit *box : {m_operator, m_old, m_new, m_repeat})
        box->installEventFilter(this);
    connect(m_save, &QPushButton::clicked, this, &ChangePasswordDialog::savePassword);
    connect(m_reset, &QPushButton::clicked, this, &ChangePasswordDialog::resetPassword);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}

void ChangePasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The name is read at each show, so a dialog that is shown again displays the session's
    // current operator.
    m_operator->setText(core::Session().OperatorName);
    m_old->setFocus();
}

bool ChangePasswordDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter moves on, from the operator box to the save button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_operator)
                m_old->setFocus();
            else if (watched == m_old)
                m_new->setFocus();
            else if (watched == m_new)
                m_repeat->setFocus();
            else if (watched == m_repeat)
                m_save->setFocus();
            // Taken here, Enter does not reach QDialog, which would press a default button. From
            // the repeat box it moves the focus to the save button; saving takes a further key
            // press or a click.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChangePasswordDialog::savePassword()
{
    // The old password is not compared with anything here; it is sent to the server along with the
    // new one.
    if (m_new->text() != m_repeat->text()) {
        coreui::ShowInfo(T("两次新密码不一致，请重新输入！"));
        m_new->setFocus();
        return;
    }
    if (m_new->text().size() > 50) {
        coreui::ShowInfo(T("新密码内容太长，请重新输入！"));
        m_new->setFocus();
        return;
    }
    m_editFlag = 2;
    StartPasswordSave();
}

void ChangePasswordDialog::resetPassword()
{
    // Emptying a password is an administrator's act; the server checks it as well.
    if (!core::IsAdministrator(core::Session().rightname)) {
        coreui::ShowInfo(core::AdministratorOnlyMessage());
        return;
    }
    if (!coreui::ShowQuestion(T("是否确定重置登陆密码为空？")))
        return;
    // The flag is set after the right and the question have been passed, so a declined reset
    // leaves it as it was.
    m_editFlag = 0;
    StartPasswordSave();
}

void ChangePasswordDialog::StartPasswordSave()
{
    // The worker writes the answer here and afterOff reads it. The shared pointer keeps the string
    // alive for both, since this method may return before they are done.
    auto result = std::make_shared<QString>();
    const int editFlag = m_editFlag;
    // The boxes are read here, on the UI thread, because a worker must not touch widgets.
    const QString oldPassword = m_old->text();
    const QString newPassword = m_new->text();
    const int opid = core::Session().opid;
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [result](QWidget *owner) {
        auto *dialog = qobject_cast<ChangePasswordDialog *>(owner);
        if (!dialog)
            return;
        // The signal goes out before the dialog closes or the message appears, so a listener gets
        // the answer first in both cases.
        Q_EMIT dialog->saveFinished(*result);
        if (result->isEmpty())
            dialog->accept();
        else
            coreui::ShowInfo(*result);
    };
    coreui::RunWindowWorker(this, options, [=](coreui::WorkerContext &) {
        core::HttpClient client;
        *result = core::TransText(core::PostLoginPwd(client, editFlag, oldPassword, newPassword, opid));
    });
}

} // namespace shell
