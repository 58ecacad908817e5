#include "HttpService.h"

#include "UploadSpool.h"
#include "WorkerPool.h"

#include <microhttpd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

const std::string kPrefix = "/QVXSrv/8.2/TServerMethods1/";

// The method a URL names ("/QVXSrv/8.2/TServerMethods1/<method>/"), or empty.
std::string methodOf(const char *url)
{
    const std::string_view path(url ? url : "");
    if (path.substr(0, kPrefix.size()) != kPrefix)
        return {};
    std::string_view name = path.substr(kPrefix.size());
    if (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    if (name.empty() || name.size() > 64)
        return {};
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return {};
    return std::string(name);
}

std::string addressText(const sockaddr *addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!addr)
        return {};
    if (addr->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, text, sizeof text);
    else if (addr->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text, sizeof text);
    return text;
}

std::optional<unsigned long long> lengthOf(const char *header)
{
    if (!header)
        return std::nullopt;
    const std::string_view text(header);
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// Whether the request carries Content-Length headers that disagree (a
// repeated header of one value is the same length said twice).
bool lengthsConflict(MHD_Connection *connection)
{
    struct Lengths
    {
        std::optional<unsigned long long> first;
        bool seen = false;
        bool conflicting = false;
    } lengths;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void *cls, MHD_ValueKind, const char *key, const char *value) -> MHD_Result {
            if (!key || ::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) != 0)
                return MHD_YES;
            auto *l = static_cast<Lengths *>(cls);
            const std::optional<unsigned long long> length = lengthOf(value);
            if (!length || (l->seen && l->first != length))
                l->conflicting = true;
            if (!l->seen)
                l->first = length;
            l->seen = true;
            return MHD_YES;
        },
        &lengths);
    return lengths.conflicting;
}

// How often the bodies being received are looked at for silent peers.
std::chrono::milliseconds silenceCheckInterval(std::chrono::seconds deadline)
{
    return std::clamp<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline) / 4,
                                                 std::chrono::milliseconds(100), std::chrono::seconds(1));
}

} // namespace

struct HttpService::Exchange
{
    HttpRequest request;
    size_t bodyLimit = 0;
    size_t received = 0;     // bytes of the body so far
    bool answered = false;   // a response is queued
    bool dispatched = false; // in a worker's hands
    std::optional<HttpReply> reply;
    // For the silence check, which runs in another thread: what has come
    // and when the body last moved.
    std::atomic<unsigned long long> bodyBytes{0};
    std::atomic<Clock::rep> lastProgress{0};
    bool watched = false; // in m_receiving
    bool closing = false; // answered for its silence (under m_timerMutex)
};

namespace {

// A reply being sent: what libmicrohttpd's content reader reads from, paced
// when the service sends slowly (trials of slow transfers).
struct ReplySource
{
    HttpReply reply;
    HttpService *service = nullptr;
    const std::atomic<bool> *stopping = nullptr;
    MHD_Connection *connection = nullptr;
    size_t bytesPerSecond = 0;
    Clock::time_point start = Clock::now();
    std::function<void(MHD_Connection *, Clock::time_point)> resumeAt;
};

} // namespace

HttpReply HttpReply::text(int status, std::string body, bool closeAfter)
{
    auto shared = std::make_shared<std::string>(std::move(body));
    HttpReply r;
    r.status = status;
    r.size = shared->size();
    r.closeAfter = closeAfter;
    r.read = [shared](size_t offset, char *out, size_t max) {
        const size_t n = std::min(max, shared->size() - std::min(offset, shared->size()));
        std::memcpy(out, shared->data() + offset, n);
        return n;
    };
    return r;
}

HttpService::HttpService(const ServerOptions &options, Handlers handlers)
    : m_options(options), m_handlers(std::move(handlers)),
      m_pool(std::make_unique<WorkerPool>(4, std::max(4, options.maxWorkers)))
{
    raiseOpenFileLimit();
    m_timerThread = std::thread([this] { runTimers(); });
}

HttpService::~HttpService()
{
    shutdown();
}

void HttpService::raiseOpenFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

int HttpService::bindExclusive(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int sock = -1;
    for (addrinfo *a = found; a && sock < 0; a = a->ai_next) {
        sock = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0)
            continue;
        // The port is this server's alone: SO_REUSEADDR only (a restart need
        // not wait for old connections), never SO_REUSEPORT, which would let
        // a second process share it and take half of the requests.
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, kListenBacklog) != 0) {
            ::close(sock);
            sock = -1;
        }
    }
    ::freeaddrinfo(found);
    if (sock < 0)
        return -1;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(sock, reinterpret_cast<sockaddr *>(&bound), &len);
    const int boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                                      : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    // A stop may come from the signal thread while the socket is bound.
    std::lock_guard lock(m_stateMutex);
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = sock;
    return boundPort;
}

bool HttpService::start()
{
    {
        std::lock_guard lock(m_stateMutex);
        if (m_stopping || m_listen < 0 || m_daemon)
            return false;
        // Every open connection takes a descriptor; leave some for the
        // databases and files.
        rlimit files{};
        unsigned int most = 16384;
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            most = static_cast<unsigned int>(std::clamp<rlim_t>(files.rlim_cur, 256, 1 << 20) - 128);
        using AccessHandler = MHD_Result (*)(void *, MHD_Connection *, const char *, const char *, const char *,
                                             const char *, size_t *, void **);
        const AccessHandler access = [](void *cls, MHD_Connection *connection, const char *url,
                                        const char *method, const char *, const char *uploadData,
                                        size_t *uploadSize, void **state) -> MHD_Result {
            auto *self = static_cast<HttpService *>(cls);
            auto *&exchange = reinterpret_cast<Exchange *&>(*state);
            return self->access(connection, url, method, uploadData, uploadSize, exchange) ? MHD_YES : MHD_NO;
        };
        const MHD_RequestCompletedCallback completed = [](void *cls, MHD_Connection *, void **state,
                                                          MHD_RequestTerminationCode) {
            // Still before the socket is closed: the silence check, which
            // writes to the sockets it watches, lets go of it here.
            static_cast<HttpService *>(cls)->forget(static_cast<Exchange *>(*state));
            *state = nullptr;
        };
        // Paced replies suspend their connection between pieces; a few event
        // threads keep one paced connection from slowing the others.
        const unsigned int eventThreads = m_options.replyBytesPerSecond > 0 ? 4 : 1;
        unsigned int flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
        m_daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, access, this, MHD_OPTION_LISTEN_SOCKET, m_listen,
            MHD_OPTION_CONNECTION_LIMIT, most, MHD_OPTION_CONNECTION_TIMEOUT,
            static_cast<unsigned int>(std::max<long long>(1, m_options.requestDeadline.count())),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024), MHD_OPTION_NOTIFY_COMPLETED,
            completed, this, MHD_OPTION_THREAD_POOL_SIZE, eventThreads, MHD_OPTION_END);
        if (!m_daemon)
            return false;
        m_running = true;
    }
    return true;
}

void HttpService::waitUntilShutDown()
{
    std::unique_lock lock(m_stateMutex);
    m_stateChanged.wait(lock, [this] { return m_served; });
}

bool HttpService::access(MHD_Connection *connection, const char *url, const char *method, const char *uploadData,
                         size_t *uploadSize, Exchange *&exchange)
{
    if (!exchange) {
        // The head is all there: judge the request before its body.
        exchange = new Exchange;
        HttpRequestHead &head = exchange->request.head;
        head.method = methodOf(url);
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0 || head.method.empty())
            return queue(connection, *exchange, HttpReply::text(404, std::string(), true));
        if (const char *auth = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization"))
            head.authorization = auth;
        head.contentLength =
            lengthOf(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH));
        head.conflictingLength = lengthsConflict(connection);
        if (const MHD_ConnectionInfo *info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            head.peerAddress = addressText(info->client_addr);
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            exchange->request.socket = info->connect_fd;
        if (std::optional<HttpReply> early = m_handlers.judgeHead(head, exchange->bodyLimit))
            return queue(connection, *exchange, std::move(*early));
        if (m_handlers.spoolFor)
            exchange->request.upload = m_handlers.spoolFor(head);
        if (head.contentLength && !exchange->request.upload)
            exchange->request.body.reserve(static_cast<size_t>(std::min<unsigned long long>(*head.contentLength, 1 << 20)));
        watchBody(connection, *exchange);
        return true;
    }
    if (exchange->answered) {
        // A refused body is never read on.
        *uploadSize = 0;
        return true;
    }
    if (*uploadSize > 0) {
        std::string &body = exchange->request.body;
        UploadSpool *upload = exchange->request.upload.get();
        const size_t received = exchange->received;
        exchange->received += *uploadSize;
        exchange->bodyBytes.store(exchange->received, std::memory_order_relaxed);
        exchange->lastProgress.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        if (*uploadSize > exchange->bodyLimit - std::min(exchange->bodyLimit, received) ||
            (upload && !upload->append(uploadData, *uploadSize))) {
            *uploadSize = 0;
            unwatchBody(connection, *exchange);
            size_t ignored = 0;
            HttpRequestHead over = exchange->request.head;
            over.contentLength = exchange->bodyLimit + 1;
            std::optional<HttpReply> refusal = m_handlers.judgeHead(over, ignored);
            return queue(connection, *exchange,
                         refusal ? std::move(*refusal) : HttpReply::text(413, std::string(), true));
        }
        if (!upload)
            body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return true;
    }
    if (exchange->reply) {
        HttpReply reply = std::move(*exchange->reply);
        exchange->reply.reset();
        return queue(connection, *exchange, std::move(reply));
    }
    if (!exchange->dispatched) {
        unwatchBody(connection, *exchange);
        dispatch(connection, *exchange);
    }
    return true;
}

void HttpService::watchBody(MHD_Connection *connection, Exchange &exchange)
{
    exchange.lastProgress.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    {
        std::lock_guard lock(m_timerMutex);
        m_receiving.insert(&exchange);
        exchange.watched = true;
    }
    // libmicrohttpd's own time-out counts from the server's last read, which
    // falls behind the peer when the server is busy; the body's silence is
    // judged here instead (closeSilentBodies).
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
}

void HttpService::unwatchBody(MHD_Connection *connection, Exchange &exchange)
{
    {
        std::lock_guard lock(m_timerMutex);
        if (!exchange.watched)
            return;
        m_receiving.erase(&exchange);
        exchange.watched = false;
    }
    // The reply and the idle time after it are libmicrohttpd's to time again.
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              static_cast<unsigned int>(std::max<long long>(1, m_options.requestDeadline.count())));
}

void HttpService::forget(Exchange *exchange)
{
    if (!exchange)
        return;
    {
        std::lock_guard lock(m_timerMutex);
        m_receiving.erase(exchange);
    }
    delete exchange;
}

bool HttpService::peerStillSending(const Exchange &exchange, Clock::time_point now) const
{
    const auto deadline = std::chrono::duration_cast<Clock::duration>(m_options.requestDeadline);
    if (now - Clock::time_point(Clock::duration(exchange.lastProgress.load(std::memory_order_relaxed))) < deadline)
        return true;
    const int fd = exchange.request.socket;
    if (fd < 0)
        return false;
    // Bytes that wait unread: the peer sent them, the server is behind.
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0)
        return true;
    // What the system saw arrive, whether or not the server has read it yet.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        std::chrono::milliseconds(info.tcpi_last_data_recv) < deadline)
        return true;
    return false;
}

void HttpService::closeSilentBodies(Clock::time_point now)
{
    // Under m_timerMutex: an exchange in m_receiving still has its socket
    // (forget() takes the lock before libmicrohttpd closes it).
    for (Exchange *e : m_receiving) {
        if (e->closing || peerStillSending(*e, now))
            continue;
        e->closing = true;
        const unsigned long long received = e->bodyBytes.load(std::memory_order_relaxed);
        HttpReply reply = m_handlers.timedOut ? m_handlers.timedOut(e->request.head, received)
                                              : HttpReply::text(408, std::string(), true);
        std::string text = "HTTP/1.1 " + std::to_string(reply.status) +
                           " Request Timeout\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(reply.size) + "\r\nConnection: close\r\n\r\n";
        const size_t headSize = text.size();
        text.resize(headSize + reply.size);
        size_t got = 0;
        while (got < reply.size) {
            const size_t n = reply.read(got, text.data() + headSize + got, reply.size - got);
            if (n == 0)
                break;
            got += n;
        }
        text.resize(headSize + got);
        // Nothing else writes to a connection while its body arrives; a peer
        // that reads nothing loses the answer, never the server a thread.
        [[maybe_unused]] const ssize_t sent = ::send(e->request.socket, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // The peer sees the answer and the end; libmicrohttpd sees the end
        // and closes the connection as one its peer closed.
        ::shutdown(e->request.socket, SHUT_RDWR);
    }
}

void HttpService::dispatch(MHD_Connection *connection, Exchange &exchange)
{
    exchange.dispatched = true;
    // Suspended first, so that the worker's resume always finds it suspended.
    MHD_suspend_connection(connection);
    Exchange *e = &exchange;
    const bool taken = m_pool->enqueue([this, connection, e] {
        if (m_stopping)
            e->reply = HttpReply::text(503, std::string(), true);
        else
            e->reply = m_handlers.serve(e->request);
        e->request.body = std::string();
        MHD_resume_connection(connection);
    });
    if (!taken) {
        exchange.reply = HttpReply::text(503, std::string(), true);
        MHD_resume_connection(connection);
    }
}

bool HttpService::queue(MHD_Connection *connection, Exchange &exchange, HttpReply reply)
{
    exchange.answered = true;
    auto *source = new ReplySource;
    source->reply = std::move(reply);
    source->service = this;
    source->stopping = &m_stopping;
    source->connection = connection;
    source->bytesPerSecond = m_options.replyBytesPerSecond;
    source->resumeAt = [this](MHD_Connection *c, Clock::time_point at) { resumeLater(c, at); };
    const size_t size = source->reply.size;
    const size_t block = std::clamp<size_t>(size, 1024, 256 * 1024);
    MHD_Response *response = MHD_create_response_from_callback(
        size, block,
        [](void *cls, uint64_t pos, char *buf, size_t max) -> ssize_t {
            auto *s = static_cast<ReplySource *>(cls);
            if (s->stopping->load())
                return MHD_CONTENT_READER_END_WITH_ERROR;
            const auto offset = static_cast<size_t>(pos);
            if (s->bytesPerSecond > 0) {
                // Pieces of a fiftieth of a second; the connection waits
                // (suspended, not the thread) until the next one is due.
                const size_t piece = std::max<size_t>(512, s->bytesPerSecond / 50);
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s->start).count();
                const size_t allowed =
                    piece + static_cast<size_t>(static_cast<double>(elapsed) * s->bytesPerSecond / 1e6);
                if (offset >= allowed) {
                    MHD_suspend_connection(s->connection);
                    const auto due = s->start + std::chrono::microseconds(static_cast<long long>(
                                                    static_cast<double>(offset - piece + 1) * 1e6 /
                                                    static_cast<double>(s->bytesPerSecond)));
                    s->resumeAt(s->connection, due);
                    return 0;
                }
                max = std::min(max, allowed - offset);
            }
            if (offset >= s->reply.size)
                return MHD_CONTENT_READER_END_OF_STREAM;
            const size_t n = s->reply.read(offset, buf, std::min(max, s->reply.size - offset));
            return n > 0 ? static_cast<ssize_t>(n) : MHD_CONTENT_READER_END_WITH_ERROR;
        },
        source, [](void *cls) { delete static_cast<ReplySource *>(cls); });
    if (!response) {
        delete source;
        return false;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    if (source->reply.closeAfter)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned int>(source->reply.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES;
}

void HttpService::resumeLater(MHD_Connection *connection, Clock::time_point at)
{
    {
        std::lock_guard lock(m_timerMutex);
        // After the end has begun nothing waits: the reply's next read ends it.
        if (m_stopping) {
            MHD_resume_connection(connection);
            return;
        }
        m_timers.emplace(at, connection);
    }
    m_timerWake.notify_one();
}

void HttpService::runTimers()
{
    std::unique_lock lock(m_timerMutex);
    const auto checkEvery = silenceCheckInterval(m_options.requestDeadline);
    auto nextCheck = Clock::now() + checkEvery;
    for (;;) {
        const bool stopping = m_stopping.load();
        const auto now = Clock::now();
        while (!m_timers.empty() && (stopping || m_timers.begin()->first <= now)) {
            MHD_Connection *c = m_timers.begin()->second;
            m_timers.erase(m_timers.begin());
            MHD_resume_connection(c);
        }
        if (stopping)
            return;
        if (now >= nextCheck) {
            closeSilentBodies(now);
            nextCheck = now + checkEvery;
        }
        // A wake-up every check interval (a second at most) rather than a
        // signal from every request that starts a body.
        const auto wakeAt = m_timers.empty() ? nextCheck : std::min(nextCheck, m_timers.begin()->first);
        m_timerWake.wait_until(lock, wakeAt);
    }
}

void HttpService::shutdown()
{
    if (m_stopping.exchange(true)) {
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait(lock, [this] { return m_served || !m_daemon; });
        return;
    }
    MHD_Daemon *daemon = nullptr;
    {
        std::lock_guard lock(m_stateMutex);
        daemon = m_daemon;
    }
    if (daemon) {
        // No new connection from here on. The socket is the daemon's to
        // close unless it gave it back.
        const MHD_socket listening = MHD_quiesce_daemon(daemon);
        if (listening != MHD_INVALID_SOCKET)
            ::close(listening);
        std::lock_guard lock(m_stateMutex);
        m_listen = -1;
    }
    // Requests in the workers end (their statements see the stop) and resume
    // their connections; paced replies are resumed to end.
    m_pool->shutdown();
    {
        std::lock_guard lock(m_timerMutex);
        m_timerWake.notify_all();
    }
    if (m_timerThread.joinable())
        m_timerThread.join();
    if (daemon)
        MHD_stop_daemon(daemon);
    {
        std::lock_guard lock(m_stateMutex);
        m_daemon = nullptr;
        m_running = false;
        m_served = true;
        if (m_listen >= 0) {
            ::close(m_listen);
            m_listen = -1;
        }
    }
    m_stateChanged.notify_all();
}

} // namespace server
