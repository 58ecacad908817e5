#pragma once

// The opening of a window, measured anew in every iteration.

#include "SignalTiming.h"

#include "coreui/HandOff.h"

#include <benchmark/benchmark.h>

namespace benchsupport
{

// Each iteration opens a window through `open(&seconds)`, which shows it up
// to its first list and gives the seconds that took; `shows(window)` checks
// the list (else the benchmark fails with `error`). The window closes and its
// workers end before the next iteration.
template <typename Open, typename Check>
void TimeOpenings(benchmark::State &state, Open open, Check shows, const char *error)
{
    for (auto _ : state) {
        double seconds = 0;
        auto window = open(&seconds);
        state.SetIterationTime(seconds);
        if (!shows(*window))
            state.SkipWithError(error);
        window.reset();
        coreui::WaitForWorkers();
    }
}

} // namespace benchsupport
