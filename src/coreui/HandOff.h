#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

class QWidget;

namespace coreui
{

// Background work and the hand-off of UI steps to the UI thread.
//
// A window starts a worker thread for each piece of server work; the worker
// never touches a widget, it hands every UI step to the UI thread and waits
// until that step has run. The owner (a window, a frame or the client data)
// is held by a QPointer: when the operator closes it while its worker runs,
// the worker's later hand-offs to it are dropped instead of reaching a freed
// object.

// A guarded reference to the owner. It is made on the UI thread while the
// owner lives and copied freely; the worker never dereferences it, it only
// passes it to hand-offs, which look at it on the UI thread.
using OwnerRef = QPointer<QObject>;

// The body of one background thread: a plain function of its owner.
class WorkerProcedure
{
  public:
    using Worker = std::function<void(const OwnerRef &owner)>;
    WorkerProcedure(Worker worker, const OwnerRef &owner);
    // Runs the worker on the calling (background) thread.
    void Invoke();
    const OwnerRef &owner() const { return m_owner; }

  private:
    Worker m_worker;
    OwnerRef m_owner;
};

// The common base of every UI step: Invoke runs on the UI thread.
class UiStepBase
{
  public:
    virtual ~UiStepBase() = default;
    virtual void Invoke() = 0;
    // False once the owner has been destroyed: the step is then dropped.
    bool ownerAlive() const { return !m_owner.isNull(); }

  protected:
    explicit UiStepBase(const OwnerRef &owner) : m_owner(owner) {}
    OwnerRef m_owner;
};

// A UI step with its bound arguments, stored by value when it is made (a text
// keeps the value it had then); pointer arguments are stored as they are.
template <typename... Args> class UiStep : public UiStepBase
{
  public:
    using Callback = std::function<void(QObject *owner, Args...)>;
    UiStep(Callback callback, const OwnerRef &owner, Args... args)
        : UiStepBase(owner), m_callback(std::move(callback)), m_args(std::move(args)...)
    {
    }
    void Invoke() override
    {
        QObject *owner = m_owner.data();
        if (!owner || !m_callback)
            return;
        std::apply([&](const Args &...a) { m_callback(owner, a...); }, m_args);
    }
    const std::tuple<Args...> &arguments() const { return m_args; }

  private:
    Callback m_callback;
    std::tuple<Args...> m_args;
};

using UiStep0 = UiStep<>;
template <typename T1> using UiStep1 = UiStep<T1>;
template <typename T1, typename T2> using UiStep2 = UiStep<T1, T2>;
template <typename T1, typename T2, typename T3> using UiStep3 = UiStep<T1, T2, T3>;
template <typename T1, typename T2, typename T3, typename T4>
using UiStep4 = UiStep<T1, T2, T3, T4>;

// References are shared pointers: the object goes when its last holder lets go.
using ProcRef = std::shared_ptr<WorkerProcedure>;
using SyncRef = std::shared_ptr<UiStepBase>;

ProcRef MakeWorkerProcedure(WorkerProcedure::Worker worker, const OwnerRef &owner);

// Makes a new hand-off object, releases whatever `ref` held and stores the new
// one in it; returns `ref`.
template <typename... Args>
SyncRef &MakeUiStep(SyncRef &ref, typename UiStep<std::decay_t<Args>...>::Callback callback,
                      const OwnerRef &owner, Args &&...args)
{
    ref = std::make_shared<UiStep<std::decay_t<Args>...>>(std::move(callback), owner,
                                                                     std::forward<Args>(args)...);
    return ref;
}

// Runs the step on the UI thread and returns when it has run. Made on the UI
// thread it runs directly (a blocking queued call there would wait for
// itself). A failure raised by the step is raised again here, in the worker.
// A step whose owner is gone is dropped.
void Synchronize(const SyncRef &ref);

// Convenience for one UI step without a hand-off object of its own: runs `step`
// on the UI thread, waits, and drops it when `owner` is gone. Returns false when
// it was dropped.
bool RunOnUiThread(const OwnerRef &owner, const std::function<void()> &step);

// Starts a background thread for the procedure at once. Nobody waits for the
// thread; it frees itself when the worker returns. A failure that escapes the
// worker is dropped (the worker shape has already cleaned up).
void StartAnonymousThread(const ProcRef &proc);

// Starts `worker` for `owner` on a new thread (MakeWorkerProcedure + start).
void StartWorker(const OwnerRef &owner, WorkerProcedure::Worker worker);

// How many worker threads are still running.
int RunningWorkerCount();

// Waits, while the UI thread keeps taking hand-offs, until every worker has
// ended or `timeoutMs` has passed. Used when the program ends and by tests.
bool WaitForWorkers(int timeoutMs = 30000);

} // namespace coreui
