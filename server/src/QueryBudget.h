#pragma once

#include "ServerOptions.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace server {

// What one request may spend: the work (virtual-machine steps) of each
// statement and of its write transaction, the size of its reply, and whether
// anyone still waits for it. Work is counted, not time, so a loaded machine
// stops nothing an idle one would finish. SQLite asks the budget
// of the calling thread through its progress handler and stops a statement
// that overdraws it; the statement then fails with stoppedMessage().
class QueryBudget
{
public:
    enum class Stop { None, Spent, ClientGone, ShuttingDown };

    // clientSocket: the connection the reply goes to (-1 when there is none);
    // a statement stops once its peer has closed it. shuttingDown: the
    // server's stop flag.
    QueryBudget(const ServerOptions &options, const std::atomic<bool> *shuttingDown, int clientSocket = -1);
    QueryBudget(const QueryBudget &) = delete;
    QueryBudget &operator=(const QueryBudget &) = delete;

    // Makes a budget the one of the calling thread's statements while it lives.
    class Scope
    {
    public:
        explicit Scope(QueryBudget &budget);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        QueryBudget *m_previous;
    };
    static QueryBudget *current();
    // Lifts the calling thread's budget while it lives: the rollback of a
    // stopped request must still run.
    class Suspend
    {
    public:
        Suspend();
        ~Suspend();
        Suspend(const Suspend &) = delete;
        Suspend &operator=(const Suspend &) = delete;

    private:
        QueryBudget *m_saved;
    };

    // Puts a connection under the budgets of the threads that use it.
    static void install(sqlite3 *db);
    // A statement begins to run, or a write transaction has begun.
    static void statementStarts();
    static void transactionStarts();
    // The text of a failure of a statement the budget stopped.
    static std::string stoppedMessage();

    // The reply may still grow by this many bytes (without end when the
    // server sets no limit); charge() counts what was added.
    size_t replyRoom() const;
    void charge(size_t bytes);
    size_t replyLimit() const { return m_replyLimit; }
    // The refusal of a reply that would pass the limit.
    std::string replyRefusal() const;
    // Where the reply's large texts go once they pass the threshold.
    const std::string &spoolFolder() const { return m_spoolFolder; }
    size_t spoolThreshold() const { return m_spoolThreshold; }

    Stop stopped() const { return m_stop; }

private:
    using Clock = std::chrono::steady_clock;
    static int onProgress(void *db);
    bool spent(sqlite3 *db);

    long long m_stepLimit;
    long long m_writeStepLimit;
    size_t m_replyLimit;
    std::string m_spoolFolder;
    size_t m_spoolThreshold;
    const std::atomic<bool> *m_shuttingDown;
    int m_socket;
    Clock::time_point m_nextPeerCheck;
    long long m_steps = 0;            // of the running statement
    long long m_transactionSteps = 0; // of the write transaction
    size_t m_replyBytes = 0;
    Stop m_stop = Stop::None;
};

} // namespace server
