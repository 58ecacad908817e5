/*
 * Runs an HTTP server on a loopback port and its own thread, records what clients send and answers
 * from a script; beside it stand helpers for ports that refuse or leave connections hanging. A
 * request is stored first, then answered by the handler if one is set, else by the oldest queued
 * reply, else by the default. One mutex guards the record and the script, since the test changes
 * them while server threads use them. Relaying is a handler too: it forwards the request to
 * another local port and may alter the answer.
 */
#include "support/RecordingHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <strings.h>

namespace testsupport {

// Names match in any case, as HTTP requires. The first of several equal names wins, and an absent
// header reads as an empty string, so only hasHeader() tells absent from empty.
std::string RecordedRequest::header(const std::string &name) const
{
    for (const auto &[key, value] : Headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const std::string &name) const
{
    for (const auto &entry : Headers) {
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

ScriptedReply ScriptedReply::Envelope(const nlohmann::ordered_json &result, const std::string &key)
{
    nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
    // The result becomes the single element of an array: {"msg":"x"} under the key "k" gives
    // {"k":[{"msg":"x"}]}.
    envelope[key] = nlohmann::ordered_json::array({result});
    ScriptedReply reply;
    reply.Body = envelope.dump(-1, ' ', true); // ASCII, as our server answers
    return reply;
}

ScriptedReply ScriptedReply::Raw(std::string bytes, int status)
{
    ScriptedReply reply;
    reply.Body = std::move(bytes);
    reply.Status = status;
    reply.ContentType = "text/plain";
    return reply;
}

RecordingHttpServer::RecordingHttpServer() : m_server(std::make_unique<httplib::Server>())
{
    m_default = ScriptedReply::Envelope({{"msg", ""}});
    auto handle = [this](const httplib::Request &request, httplib::Response &response) {
        RecordedRequest recorded;
        recorded.Method = request.method;
        // The target includes the query string, so a relay can pass the path on unchanged.
        recorded.Path = request.target;
        recorded.Body = request.body;
        for (const auto &[name, value] : request.headers) {
            // Headers the server adds itself are not the client's.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
                || name == "LOCAL_PORT")
                continue;
            recorded.Headers.emplace_back(name, value);
        }

        ScriptedReply reply;
        std::function<ScriptedReply(const RecordedRequest &)> handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(recorded);
            // The handler is copied under the lock but called after its release, so it may call
            // requests() on this server without a deadlock, and a slow one does not hold up other
            // requests. A queued reply is used up only while no handler is set.
            handler = m_handler;
            if (!handler) {
                if (!m_queue.empty()) {
                    reply = std::move(m_queue.front());
                    m_queue.pop_front();
                } else {
                    reply = m_default;
                }
            }
        }
        if (handler)
            reply = handler(recorded);

        if (reply.DelayMs > 0) {
            // A wait on the condition rather than a sleep: the destructor can cut a long delay
            // short, and the lock is free for other requests meanwhile.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_stopping.wait_for(lock, std::chrono::milliseconds(reply.DelayMs), [this] { return m_stopped; });
        }
        response.status = reply.Status;
        for (const auto &[name, value] : reply.Headers)
            response.set_header(name, value);
        if (reply.CloseEarly) {
            // Promise the body's length, send half of it and stop: the client
            // sees the connection close mid-answer.
            const std::string body = reply.Body.empty() ? std::string(64, ' ') : reply.Body;
            // An empty body is replaced by 64 spaces, so 64 bytes are promised and 32 sent.
            response.set_content_provider(body.size(), reply.ContentType,
                                          [body](size_t offset, size_t, httplib::DataSink &sink) {
                                              if (offset == 0)
                                                  sink.write(body.data(), body.size() / 2);
                                              // False tells httplib that the content cannot be
                                              // completed, which makes it drop the connection.
                                              return false;
                                          });
            return;
        }
        response.set_content(reply.Body, reply.ContentType);
    };
    m_server->set_tcp_nodelay(true);
    m_server->Get(".*", handle);
    m_server->Post(".*", handle);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("RecordingHttpServer: no free port on 127.0.0.1");
    // The socket listens from here on; connections wait in the backlog until
    // the accept loop runs.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only ends a loop that is running: wait for it, so that a server
    // that is destroyed at once still shuts down.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RecordingHttpServer::~RecordingHttpServer()
{
    {
        // The flag changes under the mutex so that a delayed reply cannot test it, miss the
        // notification and sleep on. This comes before stop() and the join, which would otherwise
        // wait for the whole delay.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString RecordingHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString RecordingHttpServer::baseUrl() const
{
    return url() + QStringLiteral("/QVXSrv/8.2/TServerMethods1/");
}

void RecordingHttpServer::enqueue(ScriptedReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(reply));
}

void RecordingHttpServer::setDefaultReply(ScriptedReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = std::move(reply);
}

void RecordingHttpServer::setHandler(std::function<ScriptedReply(const RecordedRequest &)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<RecordedRequest> RecordingHttpServer::requests() const
{
    // Returns a copy, so the caller can walk through it while server threads go on recording.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

RecordedRequest RecordingHttpServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

size_t RecordingHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void RecordingHttpServer::clearRequests()
{
    // Only the record is emptied; queued replies, the default and the handler stay.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

int DeadPort()
{
    // Bind a port, learn its number and close it again without listening:
    // nothing answers there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname() then reads the number back. If any of these
    // calls fails, the result is port 1.
    address.sin_port = 0;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

UnansweredPort::UnansweredPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        throw std::runtime_error("UnansweredPort: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0 here, so the system picks one. getsockname() writes the real
    // number back into address, which the filling connections below then use.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(m_listener);
        // The destructor does not run for a constructor that throws, hence the close by hand just
        // before.
        throw std::runtime_error("UnansweredPort: cannot listen");
    }
    m_port = ntohs(address.sin_port);
    // Fill the accept queue (it holds backlog + 1 connections); the system then
    // drops further connection requests instead of answering them.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect to the full queue would otherwise hang here. The sockets
        // stay open until the destructor, to keep their places in the queue.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        m_fillers.push_back(fd);
    }
}

UnansweredPort::~UnansweredPort()
{
    for (const int fd : m_fillers)
        ::close(fd);
    ::close(m_listener);
}

void RelayTo(RecordingHttpServer &relay, int targetPort,
             std::function<void(const RecordedRequest &request, ScriptedReply &reply)> alter)
{
    // This replaces any earlier handler and bypasses queued replies. It runs on the server's
    // threads outside its lock, so alter may be called for several requests at once and must guard
    // what it shares.
    relay.setHandler([targetPort, alter = std::move(alter)](const RecordedRequest &request) {
        httplib::Client client("127.0.0.1", targetPort);
        client.set_read_timeout(30, 0);
        httplib::Headers headers;
        for (const auto &[name, value] : request.Headers) {
            // The client sets Host and Content-Length itself for the new connection, and
            // Content-Type goes to Post() as an argument; copied here too, it would be sent twice.
            if (strcasecmp(name.c_str(), "host") != 0 && strcasecmp(name.c_str(), "content-length") != 0 &&
                strcasecmp(name.c_str(), "content-type") != 0)
                headers.emplace(name, value);
        }
        const std::string type = request.header("Content-Type");
        auto result = request.Method == "GET" ? client.Get(request.Path, headers)
                                              : client.Post(request.Path, headers, request.Body,
                                                            type.empty() ? "application/json" : type);
        // No result means no HTTP answer at all, such as a refused connection or a read timeout;
        // the caller then gets a 502 and alter is not called. Error statuses from the target pass
        // through like other answers.
        if (!result)
            return ScriptedReply::Raw("", 502);
        ScriptedReply reply = ScriptedReply::Raw(result->body, result->status);
        // Raw() set text/plain, so the target's own type is put back. Its other headers are not
        // carried over.
        reply.ContentType = result->get_header_value("Content-Type");
        if (alter)
            alter(request, reply);
        return reply;
    });
}

} // namespace testsupport
