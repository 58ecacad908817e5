#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace coreui
{

// The notice at the end of a batch that lists the records the server refused,
// one line each, with its reason.
class FailedRecordsDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit FailedRecordsDialog(QWidget *owner = nullptr);

    QPlainTextEdit *failureText() const { return m_failureText; }
    QPushButton *closeButton() const { return m_closeButton; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QPlainTextEdit *m_failureText;
    QPushButton *m_closeButton;
};

// The hand-off step of a batch worker: shows the notice with the failure list,
// modally, owned by `owner`, and frees it when it closes. Nothing is shown
// for an empty list.
void ShowFailedRecords(QWidget *owner, const QString &failures);

} // namespace coreui
