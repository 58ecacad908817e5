/*
 * Wraps a window's background work between a wait-on and a wait-off step. RunWindowWorker starts a
 * worker thread, builds a WorkerContext there and runs the body, whose UI steps go through ui().
 * Wait-on, body and wait-off are caught separately, so a failure in one does not skip the next.
 */
#include "coreui/WorkerShape.h"

#include "coreui/FailedRecordsDialog.h"
#include "coreui/GridHelpers.h"
#include "coreui/HandOff.h"
#include "coreui/WaitPopup.h"

#include <QAbstractItemView>
#include <QWidget>

namespace coreui
{

bool WorkerContext::ui(const std::function<void()> &step)
{
    return RunOnUiThread(m_owner, step);
}

QWidget *WorkerContext::owner() const
{
    return qobject_cast<QWidget *>(m_owner.data());
}

void RunWindowWorker(QWidget *window, const WorkerOptions &options,
                     std::function<void(WorkerContext &context)> body)
{
    // Guarded before the thread starts: if the grid is destroyed meanwhile, the steps below see
    // null instead of a dangling pointer.
    QPointer<QAbstractItemView> grid = options.grid;
    StartWorker(window, [options, grid, body = std::move(body)](const OwnerRef &owner) {
        WorkerContext context(owner);
        const bool useWait = !options.waitText.isEmpty();
        try {
            // Capturing by reference works because ui() waits until the step has ended.
            context.ui([&]() {
                if (useWait)
                    WaitWindow::on(context.owner(), options.waitText, grid.data());
                else if (grid)
                    grid->setUpdatesEnabled(false);
            });
        } catch (...) {
        }
        try {
            body(context);
        } catch (...) {
            // A failed request or hand-off ends the body; the operator has
            // seen what the request itself showed.
        }
        try {
            context.ui([&]() {
                if (useWait)
                    WaitWindow::off(context.owner(), grid.data());
                else if (grid)
                    grid->setUpdatesEnabled(true);
                if (options.gridFlag == 0 && grid && grid->model() && grid->model()->rowCount() > 0)
                    FocusFirstRow(grid.data());
            });
            // Comes after wait-off, which re-enables the window; a disabled window could not give
            // a box the focus.
            if (options.afterOff)
                context.ui([&]() { options.afterOff(context.owner()); });
            if (!context.failures().isEmpty())
                context.ui([&]() { ShowFailedRecords(context.owner(), context.failures()); });
        } catch (...) {
        }
    });
}

} // namespace coreui
