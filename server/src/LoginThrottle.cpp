#include "LoginThrottle.h"

#include <algorithm>
#include <thread>

namespace server {

std::chrono::milliseconds LoginThrottle::delayAfter(int failures)
{
    if (failures < 3)
        return std::chrono::milliseconds(0);
    const int doublings = std::min(failures - 3, 5);
    return std::min(std::chrono::milliseconds(1000 << doublings), std::chrono::milliseconds(30000));
}

std::chrono::steady_clock::time_point LoginThrottle::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void LoginThrottle::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void LoginThrottle::setSleeper(Sleeper sleeper)
{
    std::lock_guard lock(m_mutex);
    m_sleeper = std::move(sleeper);
}

void LoginThrottle::awaitTurn(int accountId, int staffId)
{
    std::chrono::milliseconds wait(0);
    Sleeper sleeper;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find({accountId, staffId});
        if (it == m_entries.end() || it->second.failures < 3)
            return;
        Entry &e = it->second;
        const auto at = now();
        const auto turn = std::max(at, e.nextTurn);
        // The next attempt's turn is reserved now, before this one's outcome.
        e.nextTurn = turn + delayAfter(e.failures);
        wait = std::chrono::duration_cast<std::chrono::milliseconds>(turn - at);
        sleeper = m_sleeper;
    }
    if (wait.count() <= 0)
        return;
    if (sleeper)
        sleeper(wait);
    else
        std::this_thread::sleep_for(wait);
}

int LoginThrottle::recordFailure(int accountId, int staffId)
{
    std::lock_guard lock(m_mutex);
    const auto at = now();
    if (m_entries.size() >= kMostEntries && !m_entries.count({accountId, staffId})) {
        // Guesses at many operators must not grow the map without end: the
        // entries whose delay has passed go first, then the oldest turns.
        std::erase_if(m_entries, [&](const auto &entry) { return entry.second.nextTurn <= at; });
        while (m_entries.size() >= kMostEntries)
            m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
                return a.second.nextTurn < b.second.nextTurn;
            }));
    }
    Entry &e = m_entries[{accountId, staffId}];
    ++e.failures;
    e.nextTurn = std::max(e.nextTurn, at + delayAfter(e.failures));
    return e.failures;
}

void LoginThrottle::recordSuccess(int accountId, int staffId)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase({accountId, staffId});
}

} // namespace server
