#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace coreui {

// Every message box and question of the program goes through here, so that a
// test can answer them without a real box.

// The message box titled "提示" with an information icon and an OK button.
void ShowInfo(const QString &text);

// The question form: titled "询问", Yes and No; true when the answer is Yes.
bool ShowQuestion(const QString &text);

// The same form for a question whose Yes throws work away (unsaved input,
// stored records): No is the default, so an Enter typed on meant for the
// window keeps the work.
bool ShowDiscardQuestion(const QString &text);

// The question before the checked rows of a list are deleted, saying how
// many they are: "是否确定删除勾选的3条记录？".
QString DeleteRowsQuestion(qsizetype rows);

// Any other box (warnings, errors, Yes/No/Cancel). Returns the button chosen.
QMessageBox::StandardButton ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// What a box would have shown.
// Widens a box so that the window frame shows its whole title ("提示",
// "询问"), not a cut "提…", however short the text.
void KeepTitleWhole(QMessageBox &box);
// The width KeepTitleWhole gives the box at least: the title in the title
// bar's font and the frame's icon and buttons.
int TitleWidth(const QMessageBox &box);

struct ShownMessage {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // what Enter answers
};

// The test seam. While a handler is set no real box opens: the handler gets
// what the box would show and returns the button pressed.
class MessageSeam
{
public:
    using Handler = std::function<QMessageBox::StandardButton(const ShownMessage &)>;
    static void setHandler(Handler handler);
    static void clearHandler();
};

// Answers every box with `answer` for its lifetime and records what was shown.
class ScopedMessageAnswer
{
public:
    explicit ScopedMessageAnswer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~ScopedMessageAnswer();
    ScopedMessageAnswer(const ScopedMessageAnswer &) = delete;
    ScopedMessageAnswer &operator=(const ScopedMessageAnswer &) = delete;

    void setAnswer(QMessageBox::StandardButton answer);
    const QList<ShownMessage> &shown() const;
    QStringList texts() const;
    void clear();

private:
    struct State;
    State *m_state;
};

} // namespace coreui
