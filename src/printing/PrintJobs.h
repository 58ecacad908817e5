#pragma once

#include <QRecursiveMutex>

namespace printing {

// The print jobs (a bill print, a merged print, the print-image export, the
// template synchronisation and upload) share printcfg and the template files:
// they run one at a time. A job holds the lock while it reads or writes them
// and while it fetches its data; the preview and the printer run after it.
class PrintJobLock
{
public:
    PrintJobLock() { mutex().lock(); }
    ~PrintJobLock() { mutex().unlock(); }
    PrintJobLock(const PrintJobLock &) = delete;
    PrintJobLock &operator=(const PrintJobLock &) = delete;

    // Whether a job is running now (for tests and the designer's guard).
    static bool busy();

private:
    static QRecursiveMutex &mutex();
};

} // namespace printing
