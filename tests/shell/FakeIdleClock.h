#pragma once

#include "shell/IdleLock.h"

namespace shelltest {

// An idle clock that reads the time the test sets in `*now`.
class FakeIdleClock : public shell::IdleClock
{
public:
    explicit FakeIdleClock(qint64 *now) : m_now(now) {}
    qint64 nowMs() const override { return *m_now; }

private:
    qint64 *m_now;
};

} // namespace shelltest
