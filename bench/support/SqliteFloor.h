#pragma once

// The floor of a read measured beside it in the same iterations: the sqlite3
// command line printing the same rows of the same statement to /dev/null.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace benchsupport
{

// The seconds the shell command `command` took; -1 when it failed.
inline double FloorSeconds(const std::string &command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds one floor to `floor`; false, the benchmark marked failed, when the
// command failed (`seconds` below 0).
inline bool AddFloor(benchmark::State &state, double seconds, double &floor)
{
    if (seconds < 0) {
        state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
        return false;
    }
    floor += seconds;
    return true;
}

// The counters: the floor per iteration (sqlite3_ms) and the measured time
// over it (ratio_to_sqlite3).
inline void ReportFloor(benchmark::State &state, double measured, double floor)
{
    state.counters["sqlite3_ms"] = floor * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["ratio_to_sqlite3"] = floor > 0 ? measured / floor : 0;
}

} // namespace benchsupport
