#pragma once

#include <QDateEdit>

namespace coreui
{

// A date box that may be empty: an empty box shows nothing and reads as an
// empty text; Delete or Backspace with the whole text selected empties it;
// the calendar or typing sets a date.
class NullableDateEdit : public QDateEdit
{
    Q_OBJECT
  public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    bool isNull() const;
    void setNull();
    // "yyyy-mm-dd", or an empty text for an empty box.
    QString dateText() const;
    // A "yyyy-mm-dd" text (a time after it is ignored); an empty or unreadable text empties the box.
    void setDateText(const QString &text);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace coreui
