/*
 * Keeps a count of wrong passwords per key and decides whether a further attempt may be checked
 * now. begin() marks the key's entry as being checked and hands out an Attempt, which reports back
 * through failed(), succeeded() or its destructor. These end in recordFailure(), recordSuccess()
 * and release(), which take the mutex themselves; makeRoom(), entryFor() and now() rely on the
 * caller holding it.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace server {

std::chrono::milliseconds LoginThrottle::delayAfter(int failures)
{
    if (failures < 3)
        return std::chrono::milliseconds(0);
    // The cap on doublings keeps the shift from overflowing at high counts: 5 failures give 1000
    // << 2 = 4000 ms, 8 give 32000, cut to 30000.
    const int doublings = std::min(failures - 3, 5);
    return std::min(std::chrono::milliseconds(1000 << doublings), std::chrono::milliseconds(30000));
}

std::string LoginThrottle::refusal(std::chrono::seconds wait)
{
    return "密码错误次数过多，请" + std::to_string(std::max<long long>(1, wait.count())) + "秒后再试！";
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

LoginThrottle::Attempt LoginThrottle::begin(const Key &key)
{
    std::lock_guard lock(m_mutex);
    const auto at = now();
    Entry &e = entryFor(key, at);
    const bool inDelay = e.failures >= 3 && at < e.nextTurn;
    if (e.checking || inDelay) {
        // Rounded up, so 1.2 seconds left reads as 2. While another attempt is being checked the
        // delay may already be over; the wait is then raised from 0 to 1.
        const auto left = std::chrono::ceil<std::chrono::seconds>(std::max(e.nextTurn - at, std::chrono::steady_clock::duration::zero()));
        return Attempt(this, key, false, std::max(left, std::chrono::seconds(1)));
    }
    e.checking = true;
    return Attempt(this, key, true, std::chrono::seconds(0));
}

void LoginThrottle::makeRoom(std::chrono::steady_clock::time_point at)
{
    if (m_entries.size() < kMostEntries)
        return;
    // Guesses at many operators must not grow the map without end: the
    // entries whose delay has passed go first, then the oldest turns; an
    // attempt being checked keeps its entry.
    std::erase_if(m_entries, [&](const auto &entry) { return !entry.second.checking && entry.second.nextTurn <= at; });
    // Stops one below the limit, leaving space for the entry about to be added.
    while (m_entries.size() >= kMostEntries) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (!it->second.checking && (oldest == m_entries.end() || it->second.nextTurn < oldest->second.nextTurn))
                oldest = it;
        // Every entry left is being checked, so the map may grow past the limit.
        if (oldest == m_entries.end())
            break;
        m_entries.erase(oldest);
    }
}

LoginThrottle::Entry &LoginThrottle::entryFor(const Key &key, std::chrono::steady_clock::time_point at)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        // Before the insertion: a new entry, unchecked and with the earliest turn, could itself be
        // evicted.
        makeRoom(at);
        it = m_entries.emplace(key, Entry{}).first;
    }
    return it->second;
}

int LoginThrottle::recordFailure(const Key &key)
{
    std::lock_guard lock(m_mutex);
    const auto at = now();
    Entry &e = entryFor(key, at);
    e.checking = false;
    ++e.failures;
    // The delay runs from the recorded failure, not from begin().
    e.nextTurn = at + delayAfter(e.failures);
    return e.failures;
}

void LoginThrottle::recordSuccess(const Key &key)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(key);
}

void LoginThrottle::release(const Key &key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    it->second.checking = false;
    // Without failures there is nothing to remember; otherwise the count and delay stay.
    if (it->second.failures == 0)
        m_entries.erase(it);
}

LoginThrottle::Attempt::Attempt(LoginThrottle *throttle, Key key, bool admitted, std::chrono::seconds wait)
    : m_throttle(throttle), m_key(std::move(key)), m_admitted(admitted), m_wait(wait)
{
}

LoginThrottle::Attempt::Attempt(Attempt &&other) noexcept
    : m_throttle(other.m_throttle), m_key(std::move(other.m_key)), m_admitted(other.m_admitted),
      m_wait(other.m_wait)
{
    // Otherwise the moved-from object's destructor would give back the turn the new one holds.
    other.m_admitted = false;
}

LoginThrottle::Attempt::~Attempt()
{
    // An attempt that ended without an outcome (a failure of the server)
    // gives its turn back.
    if (m_admitted)
        m_throttle->release(m_key);
}

int LoginThrottle::Attempt::failed()
{
    if (!m_admitted)
        return 0;
    // Cleared first, so that the destructor does not release a turn that a later attempt may hold
    // by then.
    m_admitted = false;
    return m_throttle->recordFailure(m_key);
}

void LoginThrottle::Attempt::succeeded()
{
    if (!m_admitted)
        return;
    m_admitted = false;
    m_throttle->recordSuccess(m_key);
}

} // namespace server
