#pragma once

#include "ServerOptions.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace server {

class WorkerPool;

// The HTTP side of the server, on cpp-httplib, with what an open port needs:
// an exclusive bind with a long listen queue; a deadline for receiving each
// whole request (head and body), so that a peer sending a byte now and then
// cannot keep a worker; keep-alive connections that wait for their next
// request in one watching thread instead of in a worker; workers made as
// needed; and an end that wakes every wait.
class HttpService : public httplib::Server
{
public:
    explicit HttpService(const ServerOptions &options);
    ~HttpService() override;

    // Binds the address and port exclusively (0: any free port); the bound
    // port, or -1 when it is taken or cannot be bound.
    int bindExclusive(const std::string &host, int port);
    // Ends serving: no new connection, idle ones closed, running reads and
    // writes given up; the accept loop ends soon after.
    void shutdown();
    const std::atomic<bool> &stopping() const { return m_stopping; }

    // For the request the calling thread is serving: its connection (-1
    // outside one), the most its body may hold, and that the connection ends
    // after the reply (the rest of a refused body is never read).
    static int currentSocket();
    static void limitBody(size_t bytes);
    static void closeAfterReply();

    // How long a connection may wait in a worker for its next request before
    // it is handed to the watching thread.
    static constexpr std::chrono::milliseconds kHandOverAfter{50};
    static constexpr size_t kListenBacklog = 1024;

private:
    using Clock = std::chrono::steady_clock;
    bool process_and_close_socket(socket_t sock) override;
    void watch(int sock);
    void watchIdle();
    void closeIdle();

    std::chrono::seconds m_requestDeadline;
    std::chrono::seconds m_writeTimeout{60};
    std::chrono::seconds m_keepAlive{10};
    int m_maxWorkers;
    size_t m_replyBytesPerSecond = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<WorkerPool *> m_pool{nullptr};
    int m_epoll = -1;
    int m_wake = -1;
    std::mutex m_idleMutex;
    std::map<int, Clock::time_point> m_idle; // socket -> when it is let go
    std::thread m_watcher;
};

} // namespace server
