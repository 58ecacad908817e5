/*
 * Loads grid and label configuration in a window worker and applies it to the widgets through
 * context.ui(). Each function captures what the worker needs by value and puts its closing step in
 * afterOff.
 */
#include "coreui/GridCfgLoader.h"

#include "core/ClientSession.h"
#include "core/MemTable.h"
#include "coreui/ActivityIndicator.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/GridConfig.h"
#include "coreui/WorkerShape.h"

#include <memory>

namespace coreui
{

void StartGridCfgLoad(QWidget *window, ConfiguredGrid *grid, const QString &gridName,
                      std::function<void(const QString &result)> done)
{
    // The grid may be destroyed while the load runs; the pointer then turns null and the columns
    // are not built.
    QPointer<ConfiguredGrid> target = grid;
    // Shared by the worker, which writes it, and afterOff, which reads it after this function has
    // returned.
    auto result = std::make_shared<QString>();
    WorkerOptions options;
    options.waitText = core::Session().WaitGridCfgText;
    options.grid = grid ? grid->view() : nullptr;
    if (done)
        options.afterOff = [result, done](QWidget *) { done(*result); };
    RunWindowWorker(window, options, [target, gridName, result](WorkerContext &context) {
        core::MemTable rows;
        *result = LoadGridCfg(rows, gridName, true);
        context.ui([&]() {
            if (target)
                target->buildColumns(rows);
        });
    });
}

void StartLabelCfgLoad(QWidget *window, const QList<QWidget *> &containers, const QString &gridName,
                       ActivityIndicator *indicator)
{
    // Guarded one by one, so a container that has gone is skipped and the others still get their
    // captions.
    QList<QPointer<QWidget>> targets;
    for (QWidget *w : containers)
        targets.append(w);
    QPointer<ActivityIndicator> busy = indicator;
    WorkerOptions options; // no wait window: the window's own indicator
    options.afterOff = [busy](QWidget *) { ShowBusy(busy.data(), false); };
    RunWindowWorker(window, options, [targets, gridName, busy](WorkerContext &context) {
        context.ui([&]() { ShowBusy(busy.data(), true); });
        core::MemTable labels;
        LoadLabelCfg(labels, gridName);
        context.ui([&]() {
            for (const auto &container : targets)
                if (container)
                    ApplyLabelCaptions(container.data(), labels);
        });
    });
}

} // namespace coreui
