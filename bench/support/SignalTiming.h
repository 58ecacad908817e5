#pragma once

// The time from a command to the signal that says it is done (a list shown,
// a print finished), as the benchmarks of windows measure it.

#include <QElapsedTimer>
#include <QList>
#include <QSignalSpy>
#include <QVariant>

#include <memory>

namespace benchsupport
{

// Runs the command and waits for the sender's signal, however long it takes;
// the seconds it took. arguments, when given, receives the signal's arguments.
template <typename Sender, typename Signal, typename Command>
double SecondsUntil(Sender *sender, Signal signal, Command &&command, QList<QVariant> *arguments = nullptr)
{
    QSignalSpy done(sender, signal);
    QElapsedTimer clock;
    clock.start();
    command();
    while (done.isEmpty())
        done.wait(60000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (arguments)
        *arguments = done.first();
    return seconds;
}

// A new window shown up to its signal (its first list shown); the seconds
// that took in *seconds when asked.
template <typename Window, typename Signal>
std::unique_ptr<Window> ShowWindow(Signal shown, double *seconds = nullptr)
{
    auto window = std::make_unique<Window>();
    const double t = SecondsUntil(window.get(), shown, [&] { window->show(); });
    if (seconds)
        *seconds = t;
    return window;
}

} // namespace benchsupport
