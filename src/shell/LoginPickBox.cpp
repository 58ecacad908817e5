/*
 * Turns a read-only line edit into a pick box: arrow, left click and Down ask the owner for the
 * list, Enter asks it to move on, and the owner stores the choice through setPick.
 */
#include "LoginPickBox.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace shell {

LoginPickBox::LoginPickBox(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, [this] {
        if (isEnabled())
            Q_EMIT popupRequested();
    });
}

void LoginPickBox::setPick(int tag, const QString &text)
{
    m_tag = tag;
    setText(text);
}

void LoginPickBox::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled())
        Q_EMIT popupRequested();
}

void LoginPickBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down) {
        Q_EMIT popupRequested();
        return;
    }
    // Returning without the base class leaves the key event accepted, so Enter does not travel on
    // to the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT enterPressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace shell
