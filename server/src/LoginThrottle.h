#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace server {

// Slows guessing of passwords without holding a thread: after repeated wrong
// passwords for one operator from one address, the next attempts are refused
// at once until a delay has passed (two mistakes are free, then 1, 2, 4 ...
// up to 30 seconds); a successful log-in starts again from nothing. One
// attempt of an operator and address is checked at a time; others arriving
// meanwhile are refused at once, so that many connections guess no faster
// than one. The address is part of the key: guesses from one address never
// lock the operator out at another. The same holds for an operator who does
// not exist, so that the refusals tell nothing.
class LoginThrottle
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Key
    {
        int accountId = 0;
        int staffId = 0;
        std::string address;
        bool operator<(const Key &o) const
        {
            return std::tie(accountId, staffId, address) < std::tie(o.accountId, o.staffId, o.address);
        }
    };

    // One attempt: admitted, it holds the key's turn until its outcome is
    // recorded or it ends; refused, wait() says how long is left.
    class Attempt
    {
    public:
        Attempt(Attempt &&other) noexcept;
        Attempt(const Attempt &) = delete;
        Attempt &operator=(const Attempt &) = delete;
        ~Attempt();

        bool admitted() const { return m_admitted; }
        std::chrono::seconds wait() const { return m_wait; }
        // The outcome; failed() returns the number of failures in a row.
        int failed();
        void succeeded();

    private:
        friend class LoginThrottle;
        Attempt(LoginThrottle *throttle, Key key, bool admitted, std::chrono::seconds wait);
        LoginThrottle *m_throttle;
        Key m_key;
        bool m_admitted;
        std::chrono::seconds m_wait;
    };

    // The attempt's turn: refused at once while the key is inside its delay
    // or another attempt of it is being checked.
    Attempt begin(const Key &key);

    // The wait that a further attempt gets after `failures` in a row.
    static std::chrono::milliseconds delayAfter(int failures);

    // The refusal of an attempt inside its delay.
    static std::string refusal(std::chrono::seconds wait);

    // The most keys remembered at once.
    static constexpr size_t kMostEntries = 10000;

    // Tests move time on instead of waiting.
    void setClock(Clock clock);

private:
    struct Entry
    {
        int failures = 0;
        bool checking = false;
        std::chrono::steady_clock::time_point nextTurn{};
    };
    std::chrono::steady_clock::time_point now() const;
    int recordFailure(const Key &key);
    void recordSuccess(const Key &key);
    void release(const Key &key);
    void makeRoom(std::chrono::steady_clock::time_point at);
    // The key's entry, made (after making room) when it has none; under the lock.
    Entry &entryFor(const Key &key, std::chrono::steady_clock::time_point at);

    std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
    Clock m_clock;
};

} // namespace server
