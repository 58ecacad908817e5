#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace coreui
{

class ActivityIndicator;
class ConfiguredGrid;

// The usual grid set-up of a window, in the worker shape: the wait window
// with "正在配置表格，请稍候......" and the grid not repainting; the operator's
// (or the factory) configuration read in the worker into a table of its own;
// the columns built on the UI thread; then `done` with the load's result
// ("自定义配置" or "默认配置"), on the UI thread, after the wait window is gone.
void StartGridCfgLoad(QWidget *window, ConfiguredGrid *grid, const QString &gridName,
                      std::function<void(const QString &result)> done = {});

// The label set-up of a record or bill window: its indicator on, the label set
// read in the worker, the labels of the containers relabelled on the UI
// thread, the indicator off (also after a failure).
void StartLabelCfgLoad(QWidget *window, const QList<QWidget *> &containers, const QString &gridName,
                       ActivityIndicator *indicator = nullptr);

} // namespace coreui
