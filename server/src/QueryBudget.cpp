#include "QueryBudget.h"

#include <limits>

#include <poll.h>
#include <sys/socket.h>

namespace server {

namespace {
// SQLite calls the progress handler after this many virtual-machine steps.
constexpr int kStepsPerCall = 1000;
// How often a running statement looks whether its client is still there.
constexpr auto kPeerCheckInterval = std::chrono::milliseconds(20);

thread_local QueryBudget *t_current = nullptr;

// True when the peer has closed its side: a hang-up or an end of stream with
// nothing left to read. Data that is waiting (a next request) means it is there.
bool peerGone(int fd)
{
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    if (p.revents & POLLRDHUP) {
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    return false;
}
} // namespace

QueryBudget::QueryBudget(const ServerOptions &options, const std::atomic<bool> *shuttingDown, int clientSocket)
    : m_stepLimit(options.queryStepLimit),
      m_writeStepLimit(options.writeStepLimit),
      m_replyLimit(options.replyLimit),
      m_spoolFolder(options.spoolFolder()),
      m_spoolThreshold(options.spoolThreshold),
      m_shuttingDown(shuttingDown),
      m_socket(clientSocket),
      m_nextPeerCheck(Clock::now())
{
}

QueryBudget::Scope::Scope(QueryBudget &budget) : m_previous(t_current)
{
    t_current = &budget;
}

QueryBudget::Scope::~Scope()
{
    t_current = m_previous;
}

QueryBudget::Suspend::Suspend() : m_saved(t_current)
{
    t_current = nullptr;
}

QueryBudget::Suspend::~Suspend()
{
    t_current = m_saved;
}

QueryBudget *QueryBudget::current()
{
    return t_current;
}

void QueryBudget::install(sqlite3 *db)
{
    sqlite3_progress_handler(db, kStepsPerCall, &QueryBudget::onProgress, db);
}

void QueryBudget::statementStarts()
{
    if (QueryBudget *b = t_current)
        b->m_steps = 0;
}

void QueryBudget::transactionStarts()
{
    if (QueryBudget *b = t_current)
        b->m_transactionSteps = 0;
}

std::string QueryBudget::stoppedMessage()
{
    const QueryBudget *b = t_current;
    switch (b ? b->m_stop : Stop::None) {
    case Stop::ShuttingDown:
        return "服务器正在停止，查询已被中止！";
    case Stop::ClientGone:
        return "客户端已断开，查询已被中止！";
    default:
        return "查询超出了允许的运行时间或计算量，已被中止！请缩小查询范围。";
    }
}

size_t QueryBudget::replyRoom() const
{
    if (m_replyLimit == 0)
        return std::numeric_limits<size_t>::max();
    return m_replyBytes >= m_replyLimit ? 0 : m_replyLimit - m_replyBytes;
}

void QueryBudget::charge(size_t bytes)
{
    m_replyBytes += bytes;
}

std::string QueryBudget::replyRefusal() const
{
    return "返回的数据超过了允许的大小（" + std::to_string(m_replyLimit >> 20) + " MB），已被中止！请缩小查询范围。";
}

int QueryBudget::onProgress(void *db)
{
    QueryBudget *b = t_current;
    // The server's own work outside a request (opening, the demo data) has no budget.
    return b && b->spent(static_cast<sqlite3 *>(db)) ? 1 : 0;
}

bool QueryBudget::spent(sqlite3 *db)
{
    if (m_stop != Stop::None)
        return true;
    if (m_shuttingDown && m_shuttingDown->load(std::memory_order_relaxed)) {
        m_stop = Stop::ShuttingDown;
        return true;
    }
    m_steps += kStepsPerCall;
    bool over = m_steps > m_stepLimit;
    if (!sqlite3_get_autocommit(db)) {
        m_transactionSteps += kStepsPerCall;
        over = over || m_transactionSteps > m_writeStepLimit;
    }
    if (over) {
        m_stop = Stop::Spent;
        return true;
    }
    if (m_socket < 0)
        return false;
    const Clock::time_point now = Clock::now();
    if (now >= m_nextPeerCheck) {
        m_nextPeerCheck = now + kPeerCheckInterval;
        if (peerGone(m_socket)) {
            m_stop = Stop::ClientGone;
            return true;
        }
    }
    return false;
}

} // namespace server
