/*
 * Drops a shared pick panel down under a read-only box and hides it again. The box knows nothing
 * of the list inside: showPopup() asks for it by signal, and whoever fills the list writes the
 * result back through setText() and setTag(). Text and tag belong together and have to change
 * together.
 */
#include "coreui/PickBox.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace coreui
{

QPoint PopupPositionUnder(const QWidget *control)
{
    return control ? control->mapToGlobal(QPoint(0, control->height())) : QPoint();
}

PopupPanel::PopupPanel(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    resize(400, 260);
}

void PopupPanel::setFrame(QWidget *frame)
{
    m_frame = frame;
    frame->setParent(this);
    layout()->addWidget(frame);
}

void PopupPanel::popupUnder(QWidget *anchor)
{
    move(PopupPositionUnder(anchor));
    show();
    raise();
    // Focus is given after show(), when the frame is visible and can receive it.
    if (m_frame)
        m_frame->setFocus(Qt::PopupFocusReason);
}

void PopupPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Emitted for every hide, whether by closePopup() or by a click outside the popup.
    Q_EMIT closed();
}

PickBox::PickBox(QWidget *parent) : QLineEdit(parent)
{
    // The value comes from the list only.
    setReadOnly(true);
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("dropDown"));
    connect(drop, &QAction::triggered, this, &PickBox::showPopup);
}

void PickBox::showPopup()
{
    // The signal goes first so that directly connected handlers have prepared the list, or set the
    // panel, before it opens.
    Q_EMIT popupRequested();
    if (m_panel)
        m_panel->popupUnder(this);
}

void PickBox::closePopup()
{
    if (m_panel)
        m_panel->hide();
}

bool PickBox::isPopupVisible() const
{
    return m_panel && m_panel->isVisible();
}

void PickBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PickBox::setDoubleClickClears()
{
    m_doubleClickClears = true;
    setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
}

void PickBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (!m_doubleClickClears) {
        showPopup();
        return;
    }
    clear();
    // The id goes with the text, so handlers of the signal find both already reset.
    m_tag = 0;
    Q_EMIT clearedByDoubleClick();
}

} // namespace coreui
