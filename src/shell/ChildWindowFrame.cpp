/*
 * Ties the closing of an MDI frame to its child in both directions, with m_closing telling
 * eventFilter which side began.
 */
#include "ChildWindowFrame.h"

#include <QCloseEvent>

namespace shell {

ChildWindowFrame::ChildWindowFrame(QWidget *child, QWidget *owner) : QMdiSubWindow(owner)
{
    setObjectName(QStringLiteral("childWindowFrame"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(child);
    child->installEventFilter(this);
}

bool ChildWindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::Close && !m_closing) {
        // The child decides first; when it agrees the frame goes with it.
        static_cast<QObject *>(watched)->event(event);
        if (event->isAccepted()) {
            m_closing = true;
            close();
            m_closing = false;
        }
        return true;
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void ChildWindowFrame::closeEvent(QCloseEvent *event)
{
    // While this is set, the close that the base class passes on to the child goes through the
    // filter untouched; otherwise the filter would call close() again.
    m_closing = true;
    QMdiSubWindow::closeEvent(event);
    m_closing = false;
}

} // namespace shell
