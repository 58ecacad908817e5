#pragma once

#include "LoginThrottle.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace server {

// Who a log-in session speaks for. Rights and flags are not kept here: they
// are read from the account set at every request, so that a change by an
// administrator holds at once.
struct SessionIdentity
{
    int accountId = 0;
    int operatorId = 0;
    // Logged in with an empty password: only a new password may be set
    // (PasswordChangeOnly).
    bool passwordChangeOnly = false;
};

// The log-in sessions of one server, in memory only: a restart logs everyone
// out. A token is 32 random bytes (libsodium) in hexadecimal; the store keeps
// only a hash of it, so that a lookup reveals nothing through its timing about
// how much of a guessed token was right, and the store holds no usable token.
class SessionStore
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SessionStore(std::chrono::minutes idleLimit = std::chrono::hours(12));

    // A new session for the operator; returns its token.
    std::string open(const SessionIdentity &identity);
    // The session of a token, marked as used now; nothing when the token is
    // unknown, ended or idle for longer than the limit (then it is ended).
    std::optional<SessionIdentity> find(const std::string &token);
    void close(const std::string &token);
    // The session of a token may do everything again (a password was set
    // through it).
    void liftPasswordChangeOnly(const std::string &token);
    // Ends every session of an operator (his account set disabled, his row
    // removed) and returns how many there were.
    int closeOperator(int accountId, int operatorId);
    size_t size() const;

    // The delays of wrong passwords, kept with the sessions they guard.
    LoginThrottle &throttle() { return m_throttle; }

    // Tests move time on without waiting.
    void setClock(Clock clock);
    std::chrono::minutes idleLimit() const { return m_idleLimit; }

    // The token sent in "Authorization: Bearer <token>"; empty when the header
    // is missing or of another kind.
    static std::string bearerToken(const std::string &authorizationHeader);

private:
    struct Entry
    {
        SessionIdentity identity;
        std::chrono::steady_clock::time_point lastUsed;
    };
    static std::string keyOf(const std::string &token);
    std::chrono::steady_clock::time_point now() const;
    void dropExpired(std::chrono::steady_clock::time_point at);

    std::chrono::minutes m_idleLimit;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_sessions; // hash of the token -> session
    std::chrono::steady_clock::time_point m_lastSweep{};
    LoginThrottle m_throttle;
};

} // namespace server
