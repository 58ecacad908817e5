/*
 * Drives the online update from check to start of the update program. The first show runs a
 * version check in a worker, ShowUpdateInfo displays the outcome, and result 2 lets the user, or
 * mode 2 by itself, start the download in a second worker. Workers hand results back through
 * shared pointers that the afterOff callbacks read. Two flags steer the flow: m_cancelled stops
 * this window's transfer, while the session-wide UpgraderBlocked decides whether a fetched program
 * may be started, so it is clear only from the start of a download until a cancel, a failure or a
 * successful start.
 */
#include "UpdateWindow.h"

#include "ChangeListMarking.h"
#include "ShellSettings.h"
#include "UpgraderDownload.h"
#include "core/ClientSession.h"
#include "core/TransText.h"
#include "core/WebService.h"
#include "coreui/MessageBoxes.h"
#include "coreui/WorkerShape.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace shell {

namespace {

using core::T;

QLabel *BoldLabel(QWidget *parent, const QString &name, const QColor &color = QColor())
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    return label;
}

} // namespace

// Mode 2 drops the owner, so parentWidget() is null there and FinishUpdate starts the program
// itself instead of closing a main window. The cancel flag lives in a shared pointer because a
// running transfer can outlast the dialog.
UpdateWindow::UpdateWindow(int mode, QWidget *owner)
    : QDialog(mode == 2 ? nullptr : owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_mode(mode), m_cancelled(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(T("在线升级"));
    setFixedSize(394, 481);
    // An update program fetched earlier in this run is not started unless this window fetches it again.
    core::Session().UpgraderBlocked = true;

    m_msg = BoldLabel(this, QStringLiteral("messageLabel"));
    m_msg->setText(T("    发现新版本，请您及时升级......"));
    m_oldVer = BoldLabel(this, QStringLiteral("currentVersionLabel"));
    m_oldVer->setAlignment(Qt::AlignCenter);
    m_newVer = BoldLabel(this, QStringLiteral("newestVersionLabel"), Qt::red);
    m_newVer->setAlignment(Qt::AlignCenter);
    m_title = BoldLabel(this, QStringLiteral("changesTitleLabel"), Qt::red);
    m_content = new QTextBrowser(this);
    m_content->setObjectName(QStringLiteral("changesText"));
    m_content->setOpenLinks(false);
    m_content->setReadOnly(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->hide();
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressLabel"));
    m_progressText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressText->setStyleSheet(QStringLiteral("color:green;"));
    m_actionButton = new QPushButton(T("立即升级(&U)"), this);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_actionButton->setStyleSheet(QStringLiteral("color:red;font-weight:bold;"));
    m_cancelButton = new QPushButton(T("取消(&C)"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto *top = new QWidget(this);
    top->setStyleSheet(QStringLiteral("background:white;"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->addWidget(m_msg);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_actionButton);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(m_oldVer);
    layout->addWidget(m_newVer);
    layout->addWidget(m_title);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_progressText);
    layout->addLayout(buttons);

    connect(m_actionButton, &QPushButton::clicked, this, &UpdateWindow::checkOrUpgrade);
    connect(m_cancelButton, &QPushButton::clicked, this, &UpdateWindow::cancelUpdate);
    connect(m_content, &QTextBrowser::anchorClicked, this, [](const QUrl &link) { OpenWebLink(link.toString()); });
}

UpdateWindow::~UpdateWindow()
{
    // A transfer still running stops at its next receive event and writes nothing.
    if (m_downloading)
        m_cancelled->store(true);
}

void UpdateWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again keeps its earlier result; a new check then needs the
    // action button.
    if (!m_checkStarted) {
        m_checkStarted = true;
        StartUpdateCheck();
    }
}

void UpdateWindow::closeEvent(QCloseEvent *event)
{
    // Alt+F4 does nothing while a download runs: only "取消(&C)" stops it.
    if (m_downloading && !core::Session().UpgraderBlocked) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here without passing closeEvent, so the guard against leaving a running download
// is repeated. Leaving at any other time blocks the update program.
void UpdateWindow::reject()
{
    if (m_downloading && !core::Session().UpgraderBlocked)
        return;
    core::Session().UpgraderBlocked = true;
    QDialog::reject();
}

void UpdateWindow::cancelUpdate()
{
    // Blocking comes first because it lifts the guards in closeEvent and reject, and makes
    // progress events that are still queued have no effect. m_cancelled then tells the worker to
    // stop.
    core::Session().UpgraderBlocked = true;
    m_cancelled->store(true);
    QDialog::reject();
}

void UpdateWindow::checkOrUpgrade()
{
    // Only result 2, a newer build, leads to a download; after a failed check the same button runs
    // the check again.
    if (m_checkResult == 2)
        StartUpgraderDownload();
    else
        StartUpdateCheck();
}

void UpdateWindow::StartUpdateCheck()
{
    // The worker writes this value and afterOff reads it once the work is over. Both lambdas share
    // ownership, so it stays valid after this method returns.
    auto result = std::make_shared<int>(0);
    coreui::WorkerOptions options;
    options.waitText = T("正在检测新版本，请稍候......");
    options.afterOff = [result](QWidget *owner) {
        auto *window = qobject_cast<UpdateWindow *>(owner);
        if (!window)
            return;
        // The result is stored and shown before the signal, so a slot on checkFinished sees the
        // labels and UpdateCheckResult() already up to date.
        window->m_checkResult = *result;
        window->ShowUpdateInfo();
        Q_EMIT window->checkFinished();
        if (*result == 2 && window->m_mode == 2)
            window->StartUpgraderDownload();
    };
    coreui::RunWindowWorker(this, options, [result](coreui::WorkerContext &) { *result = core::CheckUpdateInfo(); });
}

void UpdateWindow::ShowUpdateInfo()
{
    const auto &session = core::Session();
    const QString v = session.ClientVersionText();
    const QString b = QString::number(session.BuildNumber);
    m_oldVer->setText(T("当前版本：") + QStringLiteral("V") + v + QStringLiteral("(Build") + b + QStringLiteral(")"));
    // Results 1 (up to date) and 2 (newer build) both carry server data; they differ in the
    // message and in whether the button is enabled. The newest version line repeats the client's
    // own version text and takes just the build from UpdateTitle.
    if (m_checkResult == 1 || m_checkResult == 2) {
        m_newVer->setText(T("最新版本：") + QStringLiteral("V") + v + QStringLiteral("(Build") + session.UpdateTitle +
                          QStringLiteral(")"));
        m_title->setText(session.UpdateTitle + T("升级内容："));
        m_content->setPlainText(session.UpdateContent);
        m_msg->setText(m_checkResult == 1 ? T("    当前已经是最新版本！") : T("    发现新版本，请您及时升级......"));
        m_actionButton->setText(T("立即升级(&U)"));
        m_actionButton->setEnabled(m_checkResult == 2);
    } else {
        // Any other result counts as a failed check: the fields read as unknown and the button
        // stays enabled for a retry.
        m_newVer->setText(T("最新版本：") + T("未知"));
        m_title->setText(b + T("升级内容："));
        m_content->setPlainText(T("未知"));
        m_msg->setText(T("    网络错误或更新文件不存在！"));
        m_actionButton->setText(T("立即检测(&U)"));
        m_actionButton->setEnabled(true);
    }
    // setPlainText replaced the whole document above, so links and marks have to be applied again
    // after each call. Updates are off meanwhile to avoid painting the half-marked text.
    m_content->setUpdatesEnabled(false);
    LinkifyDocument(m_content->document());
    MarkChangeList(m_content->document());
    m_content->setUpdatesEnabled(true);
    m_content->moveCursor(QTextCursor::Start);
}

// Works in whole kilobytes and gives the average speed since the start, not the current one. For
// 8388608 bytes in total, 2097152 read and 4000 ms, totalK is 8192, readK is 2048 and the speed is
// 2048 * 1000 / 4000 = 512. An elapsed time of 0 gives speed 0 instead of a division by zero.
QString UpdateWindow::ProgressText(qint64 contentLength, qint64 bytesRead, qint64 elapsedMs)
{
    const qint64 totalK = contentLength / 1024;
    const qint64 readK = bytesRead / 1024;
    const qint64 speed = elapsedMs > 0 ? readK * 1000 / elapsedMs : 0;
    return QString::number(speed) + QStringLiteral("K/s[") + QString::number(readK) + QStringLiteral("K/") +
           QString::number(totalK) + QStringLiteral("K]");
}

// Runs in the window's thread through the queued calls of the download worker. When the length is
// unknown and given as 0, the maximum becomes 1, because a range of 0 to 0 would turn the bar into
// a busy indicator.
void UpdateWindow::ShowDownloadProgress(qint64 contentLength, qint64 bytesRead)
{
    if (core::Session().UpgraderBlocked)
        return;
    m_progressText->setText(ProgressText(contentLength, bytesRead, m_downloadStart.elapsed()));
    // The bar counts in kilobytes so that large files stay within its range.
    m_progress->setMaximum(int(qMax<qint64>(contentLength / 1024, 1)));
    m_progress->setValue(int(qMin(bytesRead, qMax<qint64>(contentLength, bytesRead)) / 1024));
}

// Switches the controls between running (false) and finished (true). The range of 0 to 100 is just
// a starting value that the first progress event replaces with the size in kilobytes.
void UpdateWindow::ShowDownloadState(bool finished)
{
    if (!finished) {
        m_progressText->clear();
        m_progressText->show();
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_progress->show();
        m_actionButton->setEnabled(false);
        m_actionButton->setText(T("正在下载(&U)"));
        return;
    }
    if (core::Session().UpgraderBlocked)
        return;
    m_progressText->clear();
    m_progressText->hide();
    m_progress->hide();
    m_actionButton->setText(T("开始升级(&U)"));
}

void UpdateWindow::StartUpgraderDownload()
{
    // The clock and the flags are reset before the worker starts: an old cancel would end the new
    // transfer at once, and a blocked session would suppress its progress display.
    m_downloadStart.start();
    core::Session().UpgraderBlocked = false;
    m_cancelled->store(false);
    m_downloading = true;
    ShowDownloadState(false);

    // The options are filled here and copied into the worker's lambda, so the transfer does not
    // read the session from its own thread.
    UpgraderDownload::Options download;
    download.url = core::Session().UpdateExeUrl;
    download.targetPath = core::Session().UpgraderPath;
    download.publicKey = UpdatePublicKeySetting();
    auto cancelled = m_cancelled;
    auto result = std::make_shared<UpgraderDownload::Result>();
    QPointer<UpdateWindow> self(this);

    coreui::WorkerOptions options; // no wait window: the progress shows instead
    options.afterOff = [result, cancelled](QWidget *owner) {
        auto *window = qobject_cast<UpdateWindow *>(owner);
        // After a cancel the dialog has already been dismissed, so nothing is shown or emitted.
        if (!window || cancelled->load())
            return;
        window->m_downloading = false;
        window->ShowDownloadState(true);
        Q_EMIT window->downloadFinished();
        if (result->status == UpgraderDownload::Result::Cancelled)
            return;
        // A successful download has an empty message, so any text here means an empty answer, a
        // network error or a refused signature.
        if (!result->message.isEmpty()) {
            // A refused or failed download is not started later either.
            core::Session().UpgraderBlocked = true;
            coreui::ShowInfo(result->message);
            return;
        }
        window->FinishUpdate();
    };
    coreui::RunWindowWorker(this, options, [=](coreui::WorkerContext &) {
        // Progress is posted, not waited for: a cancelling window must never wait on the transfer.
        auto progress = [self, cancelled](qint64 total, qint64 read) {
            if (cancelled->load())
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, total, read] {
                    if (self)
                        self->ShowDownloadProgress(total, read);
                },
                Qt::QueuedConnection);
        };
        *result = UpgraderDownload::run(download, *cancelled, progress);
    });
}

void UpdateWindow::FinishUpdate()
{
    if (core::Session().UpgraderBlocked)
        return;
    // Looked up before accept() ends the dialog. Without an owner in a mode other than 2 nothing
    // is started here, but the program stays unblocked for a later RunUpgrader(). The close
    // request is queued so that this call can return first.
    QWidget *mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    accept();
    if (m_mode == 2)
        RunUpgrader();
    else if (mainWindow)
        // The main window sees the waiting update program, skips its exit question and starts it.
        QMetaObject::invokeMethod(mainWindow, "close", Qt::QueuedConnection);
}

// Checks the session flag itself and therefore passes false for blocked; the empty starter selects
// the normal process start.
bool RunUpgrader()
{
    const auto &session = core::Session();
    if (session.UpgraderBlocked || session.UpgraderPath.isEmpty() || !QFile::exists(session.UpgraderPath))
        return false;
    QString error;
    if (StartVerifiedUpgrader(session.UpgraderPath, false, UpdatePublicKeySetting(), {}, &error)) {
        // Started once: the program's exit does not start it a second time.
        core::Session().UpgraderBlocked = true;
        return true;
    }
    // StartVerifiedUpgrader deletes a program whose signature fails but keeps one that merely
    // could not be launched, so a missing file here tells a refusal from a failed start.
    if (!QFile::exists(session.UpgraderPath))
        coreui::ShowInfo(T("升级程序未通过签名校验，已删除，请联系软件供应商！"));
    return false;
}

} // namespace shell
