#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace server {

// Slows guessing of passwords: after repeated wrong passwords for one
// operator of one account set, each further attempt waits, longer with every
// failure (two mistakes are free, then 1, 2, 4 ... up to 30 seconds); a
// successful log-in starts again from nothing. Attempts at once are spaced
// one delay apart, so many connections guess no faster than one. The same
// holds for an operator who does not exist, so that the waits tell nothing.
class LoginThrottle
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    // Waits for the operator's turn (blocking the calling worker).
    void awaitTurn(int accountId, int staffId);
    // The outcome of the attempt; returns the number of failures in a row.
    int recordFailure(int accountId, int staffId);
    void recordSuccess(int accountId, int staffId);

    // The wait that a further attempt would get after `failures` in a row.
    static std::chrono::milliseconds delayAfter(int failures);

    // The most (account set, operator) pairs remembered at once.
    static constexpr size_t kMostEntries = 10000;

    // Tests move time on and record the waits instead of sleeping.
    void setClock(Clock clock);
    void setSleeper(Sleeper sleeper);

private:
    struct Entry
    {
        int failures = 0;
        std::chrono::steady_clock::time_point nextTurn{};
    };
    std::chrono::steady_clock::time_point now() const;

    std::mutex m_mutex;
    std::map<std::pair<int, int>, Entry> m_entries;
    Clock m_clock;
    Sleeper m_sleeper;
};

} // namespace server
