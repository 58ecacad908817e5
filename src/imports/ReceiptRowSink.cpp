/*
 * Keeps one process-wide receipt factory behind a mutex. Function-local statics create both on
 * first use, and readers get a copy, so the factory is called outside the lock.
 */
#include "ReceiptRowSink.h"

#include <QMutex>
#include <QMutexLocker>

namespace imports {

namespace {

QMutex &factoryLock()
{
    static QMutex lock;
    return lock;
}

ReceiptRowSinkFactory &factoryStore()
{
    static ReceiptRowSinkFactory factory;
    return factory;
}

} // namespace

void SetReceiptRowSinkFactory(ReceiptRowSinkFactory factory)
{
    QMutexLocker locker(&factoryLock());
    factoryStore() = std::move(factory);
}

ReceiptRowSinkFactory RegisteredReceiptRowSinkFactory()
{
    QMutexLocker locker(&factoryLock());
    return factoryStore();
}

} // namespace imports
