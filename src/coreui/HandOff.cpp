#include "coreui/HandOff.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <exception>

namespace coreui
{

namespace
{

std::atomic<int> g_runningWorkers{0};

bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

WorkerProcedure::WorkerProcedure(Worker worker, const OwnerRef &owner)
    : m_worker(std::move(worker)), m_owner(owner)
{
}

void WorkerProcedure::Invoke()
{
    if (m_worker)
        m_worker(m_owner);
}

ProcRef MakeWorkerProcedure(WorkerProcedure::Worker worker, const OwnerRef &owner)
{
    return std::make_shared<WorkerProcedure>(std::move(worker), owner);
}

void Synchronize(const SyncRef &ref)
{
    if (!ref)
        return;
    if (onUiThread()) {
        if (ref->ownerAlive())
            ref->Invoke();
        return;
    }
    std::exception_ptr failure;
    // The application object lives on the UI thread, so the call runs there;
    // the step itself checks its owner when it runs, not when it is queued.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&]() {
            try {
                if (ref->ownerAlive())
                    ref->Invoke();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

bool RunOnUiThread(const OwnerRef &owner, const std::function<void()> &step)
{
    bool ran = false;
    SyncRef ref;
    MakeUiStep(
        ref,
        [&](QObject *) {
            ran = true;
            step();
        },
        owner);
    Synchronize(ref);
    return ran;
}

void StartAnonymousThread(const ProcRef &proc)
{
    if (!proc)
        return;
    ++g_runningWorkers;
    QThread *thread = QThread::create([proc]() {
        try {
            proc->Invoke();
        } catch (...) {
            // The worker shape already ran its final step; nothing is left to do.
        }
    });
    // The thread object belongs to the UI thread, whichever thread started it,
    // so that its clean-up runs even when a worker started another worker.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(thread, &QThread::finished, thread, [thread]() {
        thread->deleteLater();
        --g_runningWorkers;
    });
    thread->start();
}

void StartWorker(const OwnerRef &owner, WorkerProcedure::Worker worker)
{
    StartAnonymousThread(MakeWorkerProcedure(std::move(worker), owner));
}

int RunningWorkerCount()
{
    return g_runningWorkers.load();
}

bool WaitForWorkers(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (g_runningWorkers.load() > 0) {
        if (deadline.hasExpired())
            return false;
        // Workers wait on their hand-offs: keep taking them while we wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace coreui
