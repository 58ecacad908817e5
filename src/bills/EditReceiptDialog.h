#pragma once

#include "bills/ReceiptFrameBase.h"
#include "coreui/FirstShowDialog.h"

#include <QPointer>

namespace bills
{

// "修改单据": opens one stored receipt modally in the entry frame of its kind;
// its result tells the opener whether the receipt was saved.
class EditReceiptDialog : public coreui::FirstShowDialog
{
    Q_OBJECT
  public:
    EditReceiptDialog(int saleId, int billKind, QWidget *parent = nullptr);

    ReceiptFrameBase *frame() const { return m_frame; }
    // 1 when the receipt was saved (the frame's BillSaved), else 0.
    int billSaved() const { return m_billSaved; }

  protected:
    void firstShown() override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    // Esc, the title bar and "退出(&C)": asks before unsaved changes are dropped.
    void reject() override;

  private:
    int m_saleId = 0;
    int m_billKind = 0;
    int m_billSaved = 0;
    QPointer<ReceiptFrameBase> m_frame;
};

} // namespace bills
