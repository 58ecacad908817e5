/*
 * Holds the password form's boxes and buttons, which belong to the dialog through Qt's parent
 * chain and are handed out by plain getters.
 */
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace shell {

// "更改登陆密码": the operator changes his own log-in password; an
// administrator may also reset it to empty. The server decides.
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *owner = nullptr);

    int PwdEditFlag() const { return m_editFlag; }
    QLineEdit *operatorEdit() const { return m_operator; }
    QLineEdit *oldPasswordEdit() const { return m_old; }
    QLineEdit *newPasswordEdit() const { return m_new; }
    QLineEdit *repeatPasswordEdit() const { return m_repeat; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *exitButton() const { return m_exit; }

Q_SIGNALS:
    // An empty result means the save succeeded; otherwise it is the text the user is shown.
    void saveFinished(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void savePassword();
    void resetPassword();
    void StartPasswordSave();

    // It is 2 for a change and 0 for a reset, and must be set before StartPasswordSave, which
    // copies it for the worker.
    int m_editFlag = 2;
    QLineEdit *m_operator;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
    QPushButton *m_reset;
    QPushButton *m_save;
    QPushButton *m_exit;
};

} // namespace shell
