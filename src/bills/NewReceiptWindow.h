#pragma once

#include "bills/ReceiptFrameBase.h"
#include "coreui/UnsavedWork.h"

#include <QPointer>
#include <QWidget>

namespace bills
{



// The child window in which new receipts are issued one after another
// ("有明细收据开单"), holding the entry frame of the bill kind the session names
// (NewBillKind). "复制单据" starts the next new bill from the bill the query
// named (CopyMasterId, CopyDetailId).
class NewReceiptWindow : public QWidget, public coreui::UnsavedWork
{
    Q_OBJECT
  public:
    explicit NewReceiptWindow(QWidget *parent = nullptr);

    // The frame's close question, asked when the receipt changed.
    bool hasUnsavedWork() override;
    bool mayDropUnsavedWork() override;

    // The frame, or null for a bill kind without one.
    ReceiptFrameBase *frame() const { return m_frame; }
    int billKind() const { return m_billKind; }
    // The caption of a kind: "有明细收据开单", "无明细收据开单"; empty otherwise.
    static QString captionOf(int billKind);

  public Q_SLOTS:
    // "复制单据": the frame starts a new bill, which loads the named bill.
    void copyBill();

  protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    int m_billKind = 0;
    bool m_started = false;
    QPointer<ReceiptFrameBase> m_frame;
};

// The frame of a bill kind (0 with lines, 1 without), or null where none is built.
ReceiptFrameBase *CreateReceiptFrame(int billKind, QWidget *parent);
bool HasReceiptFrame(int billKind);

} // namespace bills
