/*
 * Hosts one receipt entry frame, chosen by the session's bill kind when the window is built, and
 * passes closing and unsaved-work questions to it. The first show starts the bill; copyBill()
 * starts it again in the same frame. An unknown kind leaves m_frame null, so every method that
 * uses the frame tests it first.
 */
#include "bills/NewReceiptWindow.h"

#include "bills/ReceiptLinesFrame.h"
#include "bills/ReceiptTotalFrame.h"
#include "core/ClientSession.h"
#include "coreui/WindowHelpers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace bills
{

ReceiptFrameBase *CreateReceiptFrame(int billKind, QWidget *parent)
{
    if (billKind == BillWithLines)
        return new ReceiptLinesFrame(parent);
    if (billKind == BillWithoutLines)
        return new ReceiptTotalFrame(parent);
    return nullptr;
}

// Must accept the same kinds as CreateReceiptFrame(), which returns null for the rest.
bool HasReceiptFrame(int billKind)
{
    return billKind == BillWithLines || billKind == BillWithoutLines;
}

QString NewReceiptWindow::captionOf(int billKind)
{
    switch (billKind) {
    case BillWithLines:
        return QStringLiteral("有明细收据开单");
    case BillWithoutLines:
        return QStringLiteral("无明细收据开单");
    default:
        return QString();
    }
}

NewReceiptWindow::NewReceiptWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newReceiptWindow"));
    // Closing destroys the window, so pointers kept to it elsewhere must be guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    const core::ClientSession &s = core::Session();
    if (s.WorkAreaWidth > 0 && s.WorkAreaHeight > 0)
        resize(s.WorkAreaWidth, s.WorkAreaHeight);
    // Kept because the session value can change later; copyBill() compares the two.
    m_billKind = s.NewBillKind;
    setWindowTitle(captionOf(m_billKind).isEmpty() ? QStringLiteral("新增单据") : captionOf(m_billKind));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = CreateReceiptFrame(m_billKind, this);
    if (m_frame) {
        layout->addWidget(m_frame);
        connect(m_frame, &ReceiptFrameBase::closeRequested, this, &QWidget::close);
    }
}

void NewReceiptWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the window reappears; without the flag each one would start
    // the bill anew and lose the entry.
    if (m_started || !m_frame)
        return;
    m_started = true;
    // Edit flag and sale id are set to 0 before InitBillInfo(), so that the start finds them in
    // place.
    m_frame->setEditBillFlag(0);
    m_frame->setCurrentSaleId(0);
    m_frame->InitBillInfo();
}

// A session kind that differs from this window's leaves the frame untouched.
void NewReceiptWindow::copyBill()
{
    // The kind of the bill being copied decides, as it did when the window opened.
    if (m_frame && core::Session().NewBillKind == m_billKind)
        m_frame->InitBillInfo();
}

void NewReceiptWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NewReceiptWindow::hasUnsavedWork()
{
    return m_frame && m_frame->hasUnsavedChanges();
}

bool NewReceiptWindow::mayDropUnsavedWork()
{
    // Without a frame there is nothing to lose, so the answer is yes.
    return !m_frame || m_frame->mayDiscard();
}

void NewReceiptWindow::closeEvent(QCloseEvent *event)
{
    // Esc, "退出(&C)" and the tab's close button all come here.
    if (m_frame)
        m_frame->answerClose(event);
    else
        QWidget::closeEvent(event);
}

void NewReceiptWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    coreui::EnsureMinFormSize(this);
}

} // namespace bills
