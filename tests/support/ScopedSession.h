#pragma once

#include "core/ClientSession.h"

namespace testsupport {

// Keeps a copy of the process-wide session and puts it back when the test
// ends, so that what one test sets (base URL, account set, operator, program
// folder) never leaks into the next. Header-only: only tests that link the
// core include it.
class ScopedSession
{
public:
    ScopedSession() : m_saved(core::Session()) {}
    ~ScopedSession() { core::Session() = m_saved; }
    ScopedSession(const ScopedSession &) = delete;
    ScopedSession &operator=(const ScopedSession &) = delete;

    core::ClientSession &operator*() const { return core::Session(); }
    core::ClientSession *operator->() const { return &core::Session(); }

private:
    core::ClientSession m_saved;
};

} // namespace testsupport
