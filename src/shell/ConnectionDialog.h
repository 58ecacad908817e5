#pragma once

#include "BorderlessDialog.h"
#include "ServerHandshake.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace shell {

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

    // 0 start-up, 1 from the main window, 2 from the log-in dialog; set
    // before the dialog is shown.
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

    QComboBox *methodBox() const { return m_methodBox; }
    QLineEdit *addressEdit() const { return m_addressEdit; }
    QLineEdit *portEdit() const { return m_portEdit; }
    QLineEdit *codeEdit() const { return m_codeEdit; }
    QPushButton *connectButton() const { return m_connectButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QToolButton *trialButton() const { return m_trialButton; }

    void connectToServer();
    void cancelConnection();
    void connectToTrialServer();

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
    void prepareForShow();
    void startAttempt();
    void runHandshake();
    void fillServerFields(int method, const QString &address, int port, const QString &code);
    void focusAddressField();
    ServerFields currentFields() const;

    int m_mode = 0;
    bool m_firstAttemptDone = false;
    QComboBox *m_methodBox;
    QLineEdit *m_addressEdit;
    QLineEdit *m_portEdit;
    QLineEdit *m_codeEdit;
    QPushButton *m_connectButton;
    QPushButton *m_cancelButton;
    QToolButton *m_trialButton;
    bool m_shown = false;
    bool m_attemptRunning = false;
};

} // namespace shell
