/*
 * Keeps log-in sessions in a map from the hash of a token to an identity and the time of last use.
 * Opening a session hands out the token once; later calls hash what the client sends and look that
 * up. One mutex guards the map, the clock and the sweep time, while hashing is done before it is
 * taken where the token comes from outside. Idle sessions go when they are looked up or in a sweep
 * that opening a session may start.
 */
#include "SessionStore.h"

#include "MethodError.h"

#include <sodium.h>

#include <array>
#include <cctype>

namespace server {

namespace {
constexpr size_t kTokenBytes = 32;

std::string hex(const unsigned char *data, size_t size)
{
    // sodium_bin2hex also writes a closing zero byte, so 32 bytes need room for 65 characters;
    // pop_back then leaves 64.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}
} // namespace

SessionStore::SessionStore(std::chrono::minutes idleLimit) : m_idleLimit(idleLimit)
{
    // A negative result is the failure; 1 means the library was already initialised, so several
    // stores may be made.
    if (sodium_init() < 0)
        throw MethodError("随机数模块初始化失败！");
}

std::string SessionStore::keyOf(const std::string &token)
{
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char *>(token.data()),
                       token.size(), nullptr, 0);
    // The digest is raw bytes and may contain zeros, so the length is given explicitly.
    return std::string(reinterpret_cast<const char *>(digest.data()), digest.size());
}

std::chrono::steady_clock::time_point SessionStore::now() const
{
    // Reads m_clock without locking; open and find call it with m_mutex held, and a new caller
    // must do the same.
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void SessionStore::setClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

std::string SessionStore::open(const SessionIdentity &identity)
{
    std::array<unsigned char, kTokenBytes> raw{};
    randombytes_buf(raw.data(), raw.size());
    const std::string token = hex(raw.data(), raw.size());
    sodium_memzero(raw.data(), raw.size());
    std::lock_guard lock(m_mutex);
    const auto at = now();
    dropExpired(at);
    m_sessions[keyOf(token)] = Entry{identity, at};
    return token;
}

std::optional<SessionIdentity> SessionStore::find(const std::string &token)
{
    // A token of any length but 64 cannot be one of ours and is turned away before hashing or
    // locking.
    if (token.size() != kTokenBytes * 2)
        return std::nullopt;
    const std::string key = keyOf(token);
    std::lock_guard lock(m_mutex);
    const auto at = now();
    auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return std::nullopt;
    // Checked here as well because a sweep may not have run since the limit passed. A session idle
    // for exactly the limit still lives.
    if (at - it->second.lastUsed > m_idleLimit) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastUsed = at;
    return it->second.identity;
}

void SessionStore::close(const std::string &token)
{
    const std::string key = keyOf(token);
    std::lock_guard lock(m_mutex);
    m_sessions.erase(key);
}

void SessionStore::liftPasswordChangeOnly(const std::string &token)
{
    const std::string key = keyOf(token);
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(key);
    // A session that has ended meanwhile is left alone, without an error.
    if (it != m_sessions.end())
        it->second.identity.passwordChangeOnly = false;
}

int SessionStore::closeOperator(int accountId, int operatorId)
{
    std::lock_guard lock(m_mutex);
    int closed = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second.identity.accountId == accountId && it->second.identity.operatorId == operatorId) {
            it = m_sessions.erase(it);
            ++closed;
        } else {
            ++it;
        }
    }
    return closed;
}

// May include sessions past the idle limit that have not been swept yet.
size_t SessionStore::size() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

// Sessions nobody ends (a client that was killed) are swept out now and then
// when new ones are opened, so that the store does not grow without end.
void SessionStore::dropExpired(std::chrono::steady_clock::time_point at)
{
    // Sweeps at most once a minute, since each one walks the whole map. A default m_lastSweep
    // means no sweep has run, so the first call goes ahead whatever the clock says.
    if (at - m_lastSweep < std::chrono::minutes(1) && m_lastSweep != std::chrono::steady_clock::time_point{})
        return;
    m_lastSweep = at;
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = at - it->second.lastUsed > m_idleLimit ? m_sessions.erase(it) : std::next(it);
}

std::string SessionStore::bearerToken(const std::string &header)
{
    static const std::string kScheme = "Bearer ";
    if (header.size() <= kScheme.size())
        return {};
    // The scheme is compared without regard to case, so "bearer abc " gives "abc".
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != std::tolower(static_cast<unsigned char>(kScheme[i])))
            return {};
    std::string token = header.substr(kScheme.size());
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
        token.pop_back();
    return token;
}

} // namespace server
