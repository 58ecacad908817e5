#pragma once

#include <QDialog>

namespace coreui
{

// A dialog whose work starts when it is first shown: firstShown() runs once,
// after the dialog has placed itself.
class FirstShowDialog : public QDialog
{
    Q_OBJECT
  protected:
    using QDialog::QDialog;

    virtual void firstShown() = 0;
    void showEvent(QShowEvent *event) override;

  private:
    bool m_shown = false;
};

} // namespace coreui
