/*
 * Tells how long the operator has been idle and whether that is long enough to lock. An event
 * filter on the application stamps the clock's time at each counted input event; idleMs is the
 * distance from that stamp, and IdleLockDue compares such a distance with a limit in minutes.
 * Stamp and reading must come from the same clock.
 */
#include "IdleLock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace shell {

namespace {
QPointer<InputActivityFilter> g_instance;
}

bool IdleLockDue(int leavemin, qint64 idleMs)
{
    if (leavemin <= 0 || idleMs < 0)
        return false;
    // Part seconds are dropped: with leavemin 1, 59999 ms gives 59 and is not due, while 60000 ms
    // gives 60 and is.
    const qint64 idleSeconds = idleMs / 1000;
    return idleSeconds >= qint64(leavemin) * 60;
}

InputActivityFilter::InputActivityFilter(IdleClock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : new SteadyIdleClock)
{
    m_lastInputMs = m_clock->nowMs();
}

InputActivityFilter::~InputActivityFilter()
{
    delete m_clock;
}

InputActivityFilter *InputActivityFilter::instance()
{
    return g_instance.data();
}

void InputActivityFilter::install(InputActivityFilter *filter)
{
    // The previous filter comes off first, so a replaced one stops stamping; passing null just
    // uninstalls.
    if (g_instance && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(g_instance);
    g_instance = filter;
    if (filter && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(filter);
}

void InputActivityFilter::setClock(IdleClock *clock)
{
    if (!clock || clock == m_clock)
        return;
    delete m_clock;
    m_clock = clock;
    // Two clocks need not share a zero point, so the idle time starts over.
    m_lastInputMs = m_clock->nowMs();
}

void InputActivityFilter::touch()
{
    m_lastInputMs = m_clock->nowMs();
}

qint64 InputActivityFilter::idleMs() const
{
    return m_clock->nowMs() - m_lastInputMs;
}

bool InputActivityFilter::isOperatorInput(int eventType)
{
    switch (eventType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

bool InputActivityFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event && isOperatorInput(event->type()))
        touch();
    // QObject's version returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace shell
