#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace shell {

// The online update "在线升级": asks the maker's web service for the newest
// build, shows it with its change list, downloads the signed update program
// with progress and has it started. Mode 1 from the ribbon, 2 at start-up.
class UpdateWindow : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateWindow(int mode, QWidget *owner = nullptr);
    ~UpdateWindow() override;

    int UpdateCheckResult() const { return m_checkResult; }
    bool isDownloading() const { return m_downloading; }

    QLabel *messageLabel() const { return m_msg; }
    QLabel *currentVersionLabel() const { return m_oldVer; }
    QLabel *newestVersionLabel() const { return m_newVer; }
    QLabel *changesTitleLabel() const { return m_title; }
    QTextBrowser *changesText() const { return m_content; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *progressLabel() const { return m_progressText; }
    QPushButton *actionButton() const { return m_actionButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    void StartUpdateCheck();
    void StartUpgraderDownload();
    void ShowUpdateInfo();
    void ShowDownloadProgress(qint64 contentLength, qint64 bytesRead);

    // The speed text of a progress event: "512K/s[2048K/8192K]".
    static QString ProgressText(qint64 contentLength, qint64 bytesRead, qint64 elapsedMs);

Q_SIGNALS:
    void checkFinished();
    void downloadFinished();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowDownloadState(bool finished);
    void FinishUpdate();
    void checkOrUpgrade();
    void cancelUpdate();

    int m_mode;
    int m_checkResult = 0;
    bool m_checkStarted = false;
    bool m_downloading = false;
    QElapsedTimer m_downloadStart;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    QLabel *m_msg;
    QLabel *m_oldVer;
    QLabel *m_newVer;
    QLabel *m_title;
    QTextBrowser *m_content;
    QProgressBar *m_progress;
    QLabel *m_progressText;
    QPushButton *m_actionButton;
    QPushButton *m_cancelButton;
};

// Starts the downloaded update program when one was fetched in this run, not
// cancelled, and its signature still verifies; a program that does not verify
// is deleted and the operator told. True when it was started.
bool RunUpgrader();

} // namespace shell
