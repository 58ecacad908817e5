#pragma once

#include <QLineEdit>

#include <optional>

namespace coreui
{

// A box for a quantity (kind 0), a price (1) or an amount (2): only a number
// can be typed (digits, one decimal point, a leading minus, thousands
// separators), and while the box has no focus it shows its number in the
// display format of its kind, as the grids show such columns. The number it
// holds is never rounded by the display: a value set and not retyped is read
// back unchanged.
class NumberBox : public QLineEdit
{
    Q_OBJECT
  public:
    explicit NumberBox(int kind, QWidget *parent = nullptr);

    void setValue(double value);
    // The number in the box; 0 for an empty box; nullopt when the text is no
    // number (text put in by a program: typing cannot make one).
    std::optional<double> value() const;

  protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    QString displayText(double value) const;

    int m_kind;
    double m_value = 0;
    QString m_shown; // the text setValue or the last focus change put in
};

} // namespace coreui
