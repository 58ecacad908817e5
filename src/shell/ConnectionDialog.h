#pragma once

#include "BorderlessDialog.h"
#include "ServerHandshake.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace shell {

class ClickLabel;

// "服务器配置": finds the application server with the AA_LinkSrv handshake,
// remembers the connection in srvcfg and fills the session's connection fields.
// Modes: 0 start-up (one attempt on its own with the stored connection),
// 1 from the main window, 2 from the log-in dialog.
class ConnectionDialog : public BorderlessDialog
{
    Q_OBJECT
public:
    explicit ConnectionDialog(QWidget *owner = nullptr);
    ~ConnectionDialog() override;

    int ConnectDialogMode = 0;
    bool FirstAttemptDone = false;

    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QToolButton *SpeedButton1;
    ClickLabel *LB_UseDoc;
    ClickLabel *LB_OfficialURL;
    ClickLabel *LB_CopyRight_S;

    void BitBtn1Click();
    void BitBtn2Click();
    void SpeedButton1Click();

    // True while an attempt runs.
    bool attemptRunning() const { return m_attemptRunning; }

Q_SIGNALS:
    // Each attempt, when its last step has run on the UI thread.
    void attemptFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void StartAttempt();
    void HandshakeWorker();
    void FillServerFields(int method, const QString &address, int port, const QString &code);
    void FocusAddressField();
    ServerFields currentFields() const;

    bool m_shown = false;
    bool m_attemptRunning = false;
};

} // namespace shell
