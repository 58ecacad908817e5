#pragma once

#include <QLineEdit>

namespace shell {

// A read-only box whose value is picked from a drop-down list: the text shows
// the chosen name, the tag holds the chosen row's id (0 for none).
class LoginPickBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit LoginPickBox(QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setPick(int tag, const QString &text);
    void clearPick() { setPick(0, QString()); }

Q_SIGNALS:
    // The drop-down button, a click into the box or the Down key.
    void popupRequested();
    // Enter in the box.
    void enterPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_tag = 0;
};

} // namespace shell
