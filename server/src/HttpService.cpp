#include "HttpService.h"

#include "WorkerPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so that the end of the service is seen soon.
constexpr auto kSlice = std::chrono::milliseconds(100);

// A connection's socket as httplib reads and writes it, with a deadline for
// the whole request being received, reads buffered (httplib reads the head a
// byte at a time), and every wait given up when the service ends.
class DeadlineStream final : public httplib::Stream
{
public:
    DeadlineStream(int sock, const std::atomic<bool> &stopping, std::chrono::seconds writeTimeout,
                   size_t bytesPerSecond = 0)
        : m_sock(sock), m_stopping(stopping), m_writeTimeout(writeTimeout), m_bytesPerSecond(bytesPerSecond)
    {
    }

    void startRequest(Clock::time_point deadline)
    {
        m_deadline = deadline;
        m_read = 0;
        m_cap = std::numeric_limits<size_t>::max();
    }
    void limit(size_t bodyBytes)
    {
        // What is read so far is the head; chunked framing may add a little.
        const size_t framing = bodyBytes / 8 + 4096;
        m_cap = m_read + std::min(bodyBytes, std::numeric_limits<size_t>::max() - m_read - framing) + framing;
    }
    bool buffered() const { return m_pos < m_end; }

    bool is_readable() const override { return buffered() || waitFor(POLLIN, m_deadline); }
    bool is_writable() const override { return waitFor(POLLOUT, Clock::now() + m_writeTimeout); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_read >= m_cap)
            return -1;
        size = std::min(size, m_cap - m_read);
        if (!buffered()) {
            if (!waitFor(POLLIN, m_deadline))
                return -1;
            // Large reads go straight to the caller.
            if (size >= sizeof m_buffer) {
                const ssize_t n = ::recv(m_sock, ptr, size, 0);
                if (n > 0)
                    m_read += static_cast<size_t>(n);
                return n;
            }
            const ssize_t n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            if (n <= 0)
                return n;
            m_pos = 0;
            m_end = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, m_end - m_pos);
        std::memcpy(ptr, m_buffer + m_pos, n);
        m_pos += n;
        m_read += n;
        return static_cast<ssize_t>(n);
    }

    using httplib::Stream::write;
    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_bytesPerSecond == 0) {
            if (!is_writable())
                return -1;
            return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        }
        // Throttled (tests of slow transfers): small pieces with pauses, so a
        // peer sees a reply arrive over time.
        const size_t piece = std::max<size_t>(512, m_bytesPerSecond / 50);
        size_t sent = 0;
        while (sent < size) {
            if (m_stopping.load(std::memory_order_relaxed) || !is_writable())
                return sent > 0 ? static_cast<ssize_t>(sent) : -1;
            const ssize_t n = ::send(m_sock, ptr + sent, std::min(piece, size - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return sent > 0 ? static_cast<ssize_t>(sent) : n;
            sent += static_cast<size_t>(n);
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(n) * 1000000 /
                                                                   static_cast<long long>(m_bytesPerSecond)));
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    bool waitFor(short events, Clock::time_point until) const
    {
        for (;;) {
            if (m_stopping.load(std::memory_order_relaxed))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_sock, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min(left, std::chrono::milliseconds(kSlice)).count()));
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR)
                return false;
        }
    }
    void address(bool peer, std::string &ip, int &port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int r = peer ? ::getpeername(m_sock, reinterpret_cast<sockaddr *>(&addr), &len)
                           : ::getsockname(m_sock, reinterpret_cast<sockaddr *>(&addr), &len);
        ip.clear();
        port = 0;
        if (r != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (addr.ss_family == AF_INET) {
            const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (addr.ss_family == AF_INET6) {
            const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = text;
    }

    int m_sock;
    const std::atomic<bool> &m_stopping;
    std::chrono::seconds m_writeTimeout;
    size_t m_bytesPerSecond;
    Clock::time_point m_deadline{};
    size_t m_read = 0;
    size_t m_cap = std::numeric_limits<size_t>::max();
    char m_buffer[16384];
    size_t m_pos = 0;
    size_t m_end = 0;
};

// The request the calling thread serves.
struct CurrentRequest
{
    int socket = -1;
    DeadlineStream *stream = nullptr;
    bool closeAfterReply = false;
};
thread_local CurrentRequest t_request;

void closeSocket(int sock)
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace

HttpService::HttpService(const ServerOptions &options)
    : m_requestDeadline(options.requestDeadline), m_maxWorkers(std::max(4, options.maxWorkers)),
      m_replyBytesPerSecond(options.replyBytesPerSecond)
{
    // The port is this server's alone: SO_REUSEADDR only (a restart need not
    // wait for old connections), never SO_REUSEPORT, which would let a second
    // process share it and take half of the requests.
    set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    new_task_queue = [this] {
        auto *pool = new WorkerPool(4, m_maxWorkers);
        m_pool = pool;
        return pool;
    };
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    m_watcher = std::thread([this] { watchIdle(); });
}

HttpService::~HttpService()
{
    shutdown();
    closeIdle();
    ::close(m_epoll);
    ::close(m_wake);
}

int HttpService::bindExclusive(const std::string &host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        return -1;
    // httplib listens with a queue of 5; a burst of connections needs more.
    ::listen(svr_sock_, static_cast<int>(kListenBacklog));
    return bound;
}

void HttpService::shutdown()
{
    if (m_stopping.exchange(true))
        return;
    const uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) < 0) {
        // The watcher also looks at the flag every slice.
    }
    if (m_watcher.joinable())
        m_watcher.join();
    stop();
    // A socket bound but never served is closed too.
    const int sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET)
        ::close(sock);
}

int HttpService::currentSocket()
{
    return t_request.socket;
}

void HttpService::limitBody(size_t bytes)
{
    if (t_request.stream)
        t_request.stream->limit(bytes);
}

void HttpService::closeAfterReply()
{
    t_request.closeAfterReply = true;
}

bool HttpService::process_and_close_socket(socket_t sock)
{
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    DeadlineStream stream(sock, m_stopping, m_writeTimeout, m_replyBytesPerSecond);
    bool ok = true;
    // A run of requests that follow closely; then the connection waits for
    // its next one in the watching thread, not in this worker.
    for (int served = 0; served < 100000; ++served) {
        if (!stream.buffered()) {
            pollfd p{sock, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(kHandOverAfter.count())) == 0 && !m_stopping) {
                watch(sock);
                return true;
            }
        }
        if (m_stopping)
            break;
        stream.startRequest(Clock::now() + m_requestDeadline);
        t_request = CurrentRequest{sock, &stream, false};
        bool closed = false;
        ok = process_request(stream, false, closed, nullptr);
        const bool closeNow = t_request.closeAfterReply;
        t_request = CurrentRequest{};
        if (!ok || closed || closeNow)
            break;
    }
    closeSocket(sock);
    return ok;
}

void HttpService::watch(int sock)
{
    std::lock_guard lock(m_idleMutex);
    if (m_stopping) {
        closeSocket(sock);
        return;
    }
    m_idle[sock] = Clock::now() + m_keepAlive;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = sock;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, sock, &ev) != 0) {
        m_idle.erase(sock);
        closeSocket(sock);
    }
}

void HttpService::watchIdle()
{
    epoll_event events[64];
    while (!m_stopping) {
        const int n = ::epoll_wait(m_epoll, events, 64, static_cast<int>(kSlice.count()));
        std::lock_guard lock(m_idleMutex);
        if (m_stopping)
            break;
        for (int i = 0; i < n; ++i) {
            const int sock = events[i].data.fd;
            if (sock == m_wake || !m_idle.count(sock))
                continue;
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, sock, nullptr);
            m_idle.erase(sock);
            // A request (or the peer's close) is there: a worker takes it on.
            WorkerPool *pool = m_pool;
            if (pool)
                pool->enqueue([this, sock] { process_and_close_socket(sock); });
            else
                closeSocket(sock);
        }
        const auto now = Clock::now();
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (it->second <= now) {
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->first, nullptr);
                closeSocket(it->first);
                it = m_idle.erase(it);
            } else {
                ++it;
            }
        }
    }
    closeIdle();
}

void HttpService::closeIdle()
{
    std::lock_guard lock(m_idleMutex);
    for (const auto &[sock, until] : m_idle) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, sock, nullptr);
        closeSocket(sock);
    }
    m_idle.clear();
}

} // namespace server
