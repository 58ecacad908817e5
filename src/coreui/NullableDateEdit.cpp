/*
 * Makes QDateEdit able to be empty by reserving its minimum date, 1900-01-01, as the empty value,
 * which the setters, readers and key handling here share.
 */
#include "coreui/NullableDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace coreui
{

namespace
{
// The empty box is the minimum date, shown as the special (blank) text.
const QDate kEmpty(1900, 1, 1);
} // namespace

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setMinimumDate(kEmpty);
    // Qt shows the special text only at the minimum date and only if it is not empty, hence a
    // single space.
    setSpecialValueText(QStringLiteral(" "));
    setNull();
}

bool NullableDateEdit::isNull() const
{
    return date() == kEmpty;
}

void NullableDateEdit::setNull()
{
    setDate(kEmpty);
}

QString NullableDateEdit::dateText() const
{
    return isNull() ? QString() : date().toString(QStringLiteral("yyyy-MM-dd"));
}

void NullableDateEdit::setDateText(const QString &text)
{
    // "2024-03-05 10:20:00" is cut to "2024-03-05". The reserved date itself, or an earlier one,
    // empties the box.
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid() && d > kEmpty)
        setDate(d);
    else
        setNull();
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    // With only part of the text selected the key goes on to the normal section editing.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (isNull() || lineEdit()->selectedText() == lineEdit()->text())) {
        setNull();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace coreui
