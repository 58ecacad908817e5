#pragma once

#include <QSignalSpy>

namespace testsupport {

// Waits until the spy has seen `count` signals (a worker's end, a load); the
// time-out of each wait only guards against a hang.
inline bool WaitFor(QSignalSpy &spy, int count = 1)
{
    while (spy.count() < count) {
        if (!spy.wait(20000))
            return false;
    }
    return true;
}

} // namespace testsupport
