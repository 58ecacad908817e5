#pragma once

#include <QDialog>

namespace coreui
{

// A dialog whose work starts when it is first shown: after the dialog has
// placed itself it takes three quarters of the known work area (at least
// 835 x 500; its own size while the work area is not yet measured), then
// firstShown() runs, once.
class WorkAreaDialog : public QDialog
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
