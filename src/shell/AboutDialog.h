#pragma once

#include <QDialog>

class QLabel;

namespace shell {

// "V8.2(Build2023090101)[A8-S3]": the client's version and build and the
// database versions the server reported at the handshake.
QString VersionLabelText();

// "关于我们": the product picture and the exact version.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *owner = nullptr);

    QLabel *versionLabel() const { return m_versionLabel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_versionLabel;
};

} // namespace shell
