#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace coreui
{

// What one worker of a window does besides its requests.
struct WorkerOptions {
    // The wait text shown while the worker runs (empty: no wait window, for
    // workers that switch their own busy indicator).
    QString waitText;
    // A list window's grid: it stops repainting while the worker runs.
    QAbstractItemView *grid = nullptr;
    // 0: after the worker the grid's first row gets the focus when it has rows.
    int gridFlag = 1;
    // Runs on the UI thread after the wait-off step (editors focus their first box).
    std::function<void(QWidget *owner)> afterOff;
};

// What the body of a worker works with, on its worker thread.
class WorkerContext
{
  public:
    explicit WorkerContext(const QPointer<QObject> &owner) : m_owner(owner) {}

    // Hands a UI step to the UI thread and waits for it; dropped (false) when
    // the window has been closed meanwhile. A failure in the step is raised
    // here again.
    bool ui(const std::function<void()> &step);
    // True once the window is gone: the body may stop early.
    bool ownerGone() const { return m_owner.isNull(); }
    // The window; only inside a UI step.
    QWidget *owner() const;
    const QPointer<QObject> &ownerRef() const { return m_owner; }

    // The failure list of a batch: one line per refused record. Shown last,
    // in the failed-records notice, when not empty.
    void addFailure(const QString &line) { m_failures += line; }
    const QString &failures() const { return m_failures; }

  private:
    QPointer<QObject> m_owner;
    QString m_failures;
};

// Starts the usual worker of a window on a new thread: wait on (grid stops
// repainting, wait window shown, window disabled); the body with its requests
// and result hand-offs, every failure of which is caught; then, whatever
// happened, wait off (grid repaints, window enabled and focused, first row
// focused for gridFlag 0); the caller's after-off step; finally the failure
// list, when there is one.
void RunWindowWorker(QWidget *window, const WorkerOptions &options,
                     std::function<void(WorkerContext &context)> body);

} // namespace coreui
