#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace shell {

// "我的设置": the operator's idle minutes and default print channel, stored in
// his own staff row; the session takes them over after a successful save.
class MySettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MySettingsDialog(QWidget *owner = nullptr);

    QLineEdit *idleMinutesEdit() const { return m_minutes; }
    QComboBox *printChannelBox() const { return m_channels; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *exitButton() const { return m_exit; }

Q_SIGNALS:
    void loadFinished();
    void saveFinished(const QString &result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Channel {
        qint64 id = 0;
        QString name;
    };
    void StartMySettingsLoad();
    void FillPrintChannelList(const QList<Channel> &channels);
    void checkIdleMinutes();
    void StartMySettingsSave();

    QLineEdit *m_minutes;
    QComboBox *m_channels;
    QPushButton *m_save;
    QPushButton *m_exit;
    bool m_loaded = false;
};

} // namespace shell
