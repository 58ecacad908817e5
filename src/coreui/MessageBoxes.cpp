/*
 * Shows the program's message boxes and questions, and lets a test answer them instead of an
 * operator. The Show functions all end in ShowMessage, which asks for the installed handler first
 * and opens a real box only when there is none. The handler is one global value behind a mutex;
 * ScopedMessageAnswer installs one for its lifetime that records each message and returns a preset
 * answer.
 */
#include "coreui/MessageBoxes.h"

#include "core/TransText.h"

#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMutex>
#include <QThread>

namespace coreui {

namespace {

QMutex g_handlerMutex;
MessageSeam::Handler g_handler;

// Returns a copy, so the lock is released before the handler runs and a handler may itself set or
// clear the handler without a deadlock.
MessageSeam::Handler currentHandler()
{
    QMutexLocker lock(&g_handlerMutex);
    return g_handler;
}

// An open modal dialog comes before the active window, so that a box raised from it lies above it;
// null when the program has neither.
QWidget *defaultParent()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                             : QApplication::activeWindow();
}

} // namespace

QMessageBox::StandardButton ShowMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    if (auto handler = currentHandler())
        return handler(ShownMessage{icon, title, text, buttons, defaultButton});

    // Boxes are widgets: only the UI thread may show one.
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QMessageBox box(icon, title, text, buttons, parent ? parent : defaultParent());
    box.setWindowModality(Qt::ApplicationModal);
    KeepTitleWhole(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

int TitleWidth(const QMessageBox &box)
{
    // The frame's icon and its close, maximise and minimise buttons take
    // about as much as four title letters each; a bold title font is wider.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    // With a title 30 pixels wide and "MMMM" 48 pixels wide this gives 30 + 4 * 48 + 40 = 262.
    return metrics.horizontalAdvance(box.windowTitle()) + 4 * metrics.horizontalAdvance(QStringLiteral("MMMM")) + 40;
}

// Call it after the title is set, as the width is measured from it. A box whose layout is not a
// grid is left unchanged.
void KeepTitleWhole(QMessageBox &box)
{
    // QMessageBox sizes itself from its layout; a spacer across the bottom row
    // is the width its layout must keep.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(TitleWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
}

void ShowInfo(const QString &text)
{
    ShowMessage(nullptr, QMessageBox::Information, core::TransText(QStringLiteral("提示")), text,
                QMessageBox::Ok, QMessageBox::Ok);
}

QString DeleteRowsQuestion(qsizetype rows)
{
    return QStringLiteral("是否确定删除勾选的%1条记录？").arg(rows);
}

// Anything but Yes counts as No. Yes is the default button, so Enter agrees.
bool ShowQuestion(const QString &text)
{
    return ShowMessage(nullptr, QMessageBox::Question, core::TransText(QStringLiteral("询问")), text,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool ShowDiscardQuestion(const QString &text)
{
    return ShowMessage(nullptr, QMessageBox::Question, core::TransText(QStringLiteral("询问")), text,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MessageSeam::setHandler(Handler handler)
{
    QMutexLocker lock(&g_handlerMutex);
    g_handler = std::move(handler);
}

void MessageSeam::clearHandler()
{
    setHandler({});
}

// The handler holds a pointer to this state. The mutex is needed because ShowMessage calls the
// handler on whichever thread asked, which may be a worker.
struct ScopedMessageAnswer::State {
    QMutex mutex;
    QMessageBox::StandardButton answer;
    QList<ShownMessage> shown;
};

ScopedMessageAnswer::ScopedMessageAnswer(QMessageBox::StandardButton answer) : m_state(new State)
{
    m_state->answer = answer;
    State *state = m_state;
    MessageSeam::setHandler([state](const ShownMessage &msg) {
        QMutexLocker lock(&state->mutex);
        state->shown.append(msg);
        // An answer the box does not offer falls back to its first button.
        if (state->answer != QMessageBox::NoButton && !(msg.buttons & state->answer)) {
            // With the answer Ok, a Yes/No box gets Yes, even from ShowDiscardQuestion, where
            // Enter would mean No. A test that wants No has to set it.
            for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                if (msg.buttons & b)
                    return b;
        }
        return state->answer;
    });
}

ScopedMessageAnswer::~ScopedMessageAnswer()
{
    // The handler goes before the state it points to. No earlier handler is put back, so of two
    // nested objects the outer one stops answering when the inner one ends.
    MessageSeam::clearHandler();
    delete m_state;
}

void ScopedMessageAnswer::setAnswer(QMessageBox::StandardButton answer)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = answer;
}

const QList<ShownMessage> &ScopedMessageAnswer::shown() const
{
    return m_state->shown;
}

QStringList ScopedMessageAnswer::texts() const
{
    QMutexLocker lock(&m_state->mutex);
    QStringList out;
    for (const auto &m : m_state->shown)
        out << m.text;
    return out;
}

// Forgets the recorded messages; the answer and the handler stay in force.
void ScopedMessageAnswer::clear()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->shown.clear();
}

} // namespace coreui
