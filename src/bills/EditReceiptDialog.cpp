/*
 * Shows a stored receipt for editing in the frame that fits its kind and keeps whether it was
 * saved for the opener. The frame loads on first show, and closing passes through its
 * unsaved-changes question; a kind without a frame leaves the dialog empty.
 */
#include "bills/EditReceiptDialog.h"

#include "bills/NewReceiptWindow.h"
#include "bills/ReceiptFrameBase.h"
#include "coreui/WindowHelpers.h"

#include <QVBoxLayout>

namespace bills
{

EditReceiptDialog::EditReceiptDialog(int saleId, int billKind, QWidget *parent)
    : coreui::FirstShowDialog(parent), m_saleId(saleId), m_billKind(billKind)
{
    setObjectName(QStringLiteral("editReceiptDialog"));
    setWindowTitle(QStringLiteral("修改单据"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = CreateReceiptFrame(m_billKind, this);
    if (m_frame) {
        layout->addWidget(m_frame);
        connect(m_frame, &ReceiptFrameBase::closeRequested, this, &QDialog::reject);
    }
    coreui::SizeFormToWorkArea(this);
    coreui::EnsureMinFormSize(this);
}

void EditReceiptDialog::firstShown()
{
    if (!m_frame)
        return;
    // Both values must be set before InitBillInfo, which works from them.
    m_frame->setEditBillFlag(1);
    m_frame->setCurrentSaleId(m_saleId);
    m_frame->InitBillInfo();
}

void EditReceiptDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    coreui::EnsureMinFormSize(this);
}

void EditReceiptDialog::done(int result)
{
    // Taken before the base class ends the dialog, so the opener can read it as soon as exec
    // returns.
    m_billSaved = m_frame ? m_frame->billSaved() : 0;
    QDialog::done(result);
}

void EditReceiptDialog::reject()
{
    // Returning without the base call keeps the dialog open.
    if (m_frame && !m_frame->mayDiscard())
        return;
    QDialog::reject();
}

} // namespace bills
