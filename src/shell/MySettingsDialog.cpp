/*
 * Lets the operator change two settings of his own, the idle minutes and the print channel, and
 * writes them to his staff record. The first show fills the minutes from the session and starts a
 * worker that reads the channels; its afterOff callback fills the box. Saving takes the values out
 * of the widgets, posts them in a second worker and copies them into the session only when the
 * post succeeded. Closing with the exit button therefore leaves both the session and the server as
 * they were.
 */
#include "MySettingsDialog.h"

#include "MySettingsRules.h"
#include "core/ClientSession.h"
#include "core/GenericRequests.h"
#include "core/HttpClient.h"
#include "core/MemTable.h"
#include "core/ServerRequest.h"
#include "core/TransText.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {
using core::T;
} // namespace

MySettingsDialog::MySettingsDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("mySettingsDialog"));
    setWindowTitle(T("我的设置"));
    setFixedSize(347, 243);
    m_minutes = new QLineEdit(this);
    m_minutes->setObjectName(QStringLiteral("idleMinutesEdit"));
    m_channels = new QComboBox(this);
    m_channels->setObjectName(QStringLiteral("printChannelBox"));
    m_channels->setEditable(false);
    m_channels->setMaxVisibleItems(20);
    m_save = new QPushButton(T("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Push buttons in a QDialog are auto-default, so Enter could click one of them. That is off
    // here because eventFilter gives Enter its own meaning in each field.
    m_save->setAutoDefault(false);
    m_exit = new QPushButton(T("退出(&C)"), this);
    m_exit->setObjectName(QStringLiteral("exitButton"));
    m_exit->setAutoDefault(false);

    auto *panel = new QGroupBox(this);
    auto *form = new QFormLayout(panel);
    form->addRow(T("离开锁定时间："), m_minutes);
    form->addRow(T("打印通道："), m_channels);
    auto *side = new QVBoxLayout;
    side->addStretch();
    side->addWidget(m_save);
    side->addWidget(m_exit);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(side);

    m_minutes->installEventFilter(this);
    m_channels->installEventFilter(this);
    connect(m_minutes, &QLineEdit::editingFinished, this, &MySettingsDialog::checkIdleMinutes);
    connect(m_save, &QPushButton::clicked, this, &MySettingsDialog::StartMySettingsSave);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}

void MySettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once. Only the first show loads, so a later one keeps what
    // has been typed.
    if (m_loaded)
        return;
    m_loaded = true;
    m_minutes->setText(QString::number(core::Session().leavemin));
    StartMySettingsLoad();
}

// Enter walks through the form: from the minutes to the channels, and from there into the save.
// Returning true keeps the key from the widget and the dialog; the minutes are still normalised,
// since losing the focus raises editingFinished.
bool MySettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_minutes) {
                m_channels->setFocus();
                return true;
            }
            if (watched == m_channels) {
                StartMySettingsSave();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MySettingsDialog::checkIdleMinutes()
{
    const QString fixed = NormalizeIdleMinutes(m_minutes->text());
    // Writes back only a changed text, as setText also moves the cursor and drops the undo
    // history.
    if (fixed != m_minutes->text())
        m_minutes->setText(fixed);
}

void MySettingsDialog::StartMySettingsLoad()
{
    // Shared by the two lambdas, which outlive this call: the work fills them, afterOff reads
    // them.
    auto channels = std::make_shared<QList<Channel>>();
    auto loaded = std::make_shared<bool>(false);
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitLoadText;
    options.afterOff = [channels, loaded](QWidget *owner) {
        auto *dialog = qobject_cast<MySettingsDialog *>(owner);
        if (!dialog)
            return;
        if (*loaded)
            dialog->FillPrintChannelList(*channels);
        dialog->m_minutes->setFocus();
        dialog->m_minutes->selectAll();
        Q_EMIT dialog->loadFinished();
    };
    coreui::RunWindowWorker(this, options, [channels, loaded](coreui::WorkerContext &) {
        core::HttpClient client;
        core::MemTable rows;
        core::PostGetPackData(rows, client, 0, QStringLiteral("aa_printway"), QStringLiteral("printwayid,name"),
                              QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
        const int id = rows.fieldIndex(u"printwayid");
        const int name = rows.fieldIndex(u"name");
        // A column missing from the answer gives id 0 or an empty name instead of a read at index
        // -1. The flag is set after the last row, so a partly read list is never shown.
        for (int row = 0; row < rows.rowCount(); ++row)
            channels->append({id >= 0 ? rows.integer(row, id) : 0, name >= 0 ? rows.text(row, name) : QString()});
        *loaded = true;
    });
}

void MySettingsDialog::FillPrintChannelList(const QList<Channel> &channels)
{
    m_channels->clear();
    // The blank entry with id 0 lets the operator choose no channel.
    m_channels->addItem(QString(), qint64(0));
    for (const Channel &c : channels)
        m_channels->addItem(c.name, c.id);
    // With ids 3 and 7 listed, a session channel of 7 selects index 2, after the blank entry. A
    // session channel of 5 is not found, which gives -1 and no selection, and a save then keeps 5.
    m_channels->setCurrentIndex(m_channels->findData(qint64(core::Session().printwayid)));
}

void MySettingsDialog::StartMySettingsSave()
{
    // Normalises here too, so the save does not depend on editingFinished having come first.
    checkIdleMinutes();
    const int minutes = NormalizeIdleMinutes(m_minutes->text()).toInt();
    // With no entry selected (the operator's channel is not in use any more, or
    // the list could not be read) the channel he has stays as it is.
    const bool selected = m_channels->currentIndex() >= 0;
    const qint64 channelId = selected ? m_channels->currentData().toLongLong() : core::Session().printwayid;
    const QString channelName = selected ? m_channels->currentText() : core::Session().printwayname;
    const int opid = core::Session().opid;
    auto result = std::make_shared<QString>();
    coreui::WorkerOptions options;
    options.waitText = core::Session().WaitSaveText;
    options.afterOff = [result, minutes, channelId, channelName](QWidget *owner) {
        auto *dialog = qobject_cast<MySettingsDialog *>(owner);
        if (!dialog)
            return;
        // Emitted before the message box and the session update, so a directly connected slot
        // still reads the old session values.
        Q_EMIT dialog->saveFinished(*result);
        // An empty result and "no" both count as success. Any other text is shown to the operator,
        // and the dialog stays open with his input.
        if (!result->isEmpty() && *result != QStringLiteral("no")) {
            coreui::ShowInfo(*result);
            dialog->m_minutes->setFocus();
            dialog->m_minutes->selectAll();
            return;
        }
        auto &session = core::Session();
        session.leavemin = minutes;
        session.printwayid = int(channelId);
        session.printwayname = channelName;
        dialog->accept();
    };
    coreui::RunWindowWorker(this, options, [=](coreui::WorkerContext &) {
        core::HttpClient client;
        core::MemTable listTable;
        const QString staff = QStringLiteral("staffid=") + QString::number(opid);
        *result = core::PostUpdate(0, listTable, client, QStringLiteral("aa_staff"),
                                   MySettingsFieldContent(minutes, channelId), staff, QStringLiteral("staffid=0"),
                                   staff, QStringLiteral("aa_staff"), QStringLiteral("staffid"));
    });
}

} // namespace shell
