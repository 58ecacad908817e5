/*
 * Keeps the full number beside the text shown for it, so that formatting never costs digits.
 * Gaining focus swaps in the plain decimal text and losing it the formatted one; m_shown records
 * which text was put in, and value() compares against it to tell whether the user has typed.
 */
#include "coreui/NumberBox.h"

#include "core/RecordSave.h"
#include "coreui/GridConfig.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace coreui
{

NumberBox::NumberBox(int kind, QWidget *parent) : QLineEdit(parent), m_kind(kind)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9,]{0,16}(\\.[0-9]{0,10})?")), this));
    setValue(0);
}

QString NumberBox::displayText(double value) const
{
    const QString shown = FormatDisplayValue(value, NumberDisplayFormat(m_kind));
    // An empty formatted text would look like an empty box, so the plain number is shown then.
    return shown.isEmpty() ? core::DecimalText(value) : shown;
}

void NumberBox::setValue(double value)
{
    m_value = value;
    m_shown = hasFocus() ? core::DecimalText(value) : displayText(value);
    setText(m_shown);
}

std::optional<double> NumberBox::value() const
{
    const QString typed = text().trimmed();
    // Unchanged text returns the stored number, not the possibly rounded one on display.
    if (typed == m_shown)
        return m_value;
    if (typed.isEmpty())
        return 0.0;
    QString plain = typed;
    plain.remove(QLatin1Char(','));
    bool ok = false;
    const double number = plain.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void NumberBox::focusInEvent(QFocusEvent *event)
{
    // Typing starts from the whole number, not from its rounded display.
    if (const std::optional<double> number = value()) {
        m_value = *number;
        m_shown = core::DecimalText(*number);
        setText(m_shown);
    }
    // Comes after setText, which would undo the selection the base class makes on Tab.
    QLineEdit::focusInEvent(event);
}

void NumberBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Text that is no number is left in the box as it stands, and m_value keeps the earlier
    // number.
    if (const std::optional<double> number = value()) {
        m_value = *number;
        m_shown = displayText(*number);
        setText(m_shown);
    }
}

} // namespace coreui
