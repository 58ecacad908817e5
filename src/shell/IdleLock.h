#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

namespace shell {

// A monotonic millisecond clock; tests put a hand-driven one in its place.
class IdleClock
{
public:
    virtual ~IdleClock() = default;
    virtual qint64 nowMs() const = 0;
};

class SteadyIdleClock : public IdleClock
{
public:
    SteadyIdleClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// The idle rule of the lock timer: nothing when leavemin is 0 or less;
// otherwise the lock is due once the whole idle seconds reach leavemin * 60.
bool IdleLockDue(int leavemin, qint64 idleMs);

// Stamps the time of the operator's last key, mouse, wheel or touch input to
// this program. Installed once on the application; it only counts input to
// this program, never the desktop's.
class InputActivityFilter : public QObject
{
    Q_OBJECT
public:
    // The filter keeps the clock; null means a steady clock of its own.
    explicit InputActivityFilter(IdleClock *clock = nullptr, QObject *parent = nullptr);
    ~InputActivityFilter() override;

    // The application-wide instance (installed by the start-up).
    static InputActivityFilter *instance();
    static void install(InputActivityFilter *filter);

    void setClock(IdleClock *clock); // takes ownership
    const IdleClock &clock() const { return *m_clock; }
    // Marks input now (also what every counted event does).
    void touch();
    qint64 lastInputMs() const { return m_lastInputMs; }
    qint64 idleMs() const;

    static bool isOperatorInput(int eventType);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IdleClock *m_clock;
    qint64 m_lastInputMs = 0;
};

} // namespace shell
