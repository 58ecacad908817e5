#pragma once

// The main of a benchmark program of windows and widgets.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace benchsupport
{

// Runs the benchmarks the command line names in an application on the
// offscreen platform (unless QT_QPA_PLATFORM names another), then `atEnd`
// (the wait for the workers the windows left running).
inline int RunQtBenchmarks(int argc, char **argv, const std::function<void()> &atEnd = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd)
        atEnd();
    return 0;
}

} // namespace benchsupport
