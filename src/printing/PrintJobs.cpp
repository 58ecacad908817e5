/*
 * Keeps one recursive lock for the print jobs; its holder's own busy() returns false.
 */
#include "printing/PrintJobs.h"

namespace printing {

QRecursiveMutex &PrintJobLock::mutex()
{
    static QRecursiveMutex m;
    return m;
}

bool PrintJobLock::busy()
{
    if (!mutex().tryLock())
        return true;
    mutex().unlock();
    return false;
}

} // namespace printing
