#pragma once

#include "ServerOptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

struct MHD_Daemon;
struct MHD_Connection;

namespace server {

class WorkerPool;
class UploadSpool;

// What a request says before its body: the method the URL names, its
// authorization header, the length it announces (none when sent in chunks)
// and the address it comes from.
struct HttpRequestHead
{
    std::string method;
    std::string authorization;
    std::optional<unsigned long long> contentLength;
    // Two Content-Length headers that differ: which one frames the body is
    // a guess, so the request is refused rather than read.
    bool conflictingLength = false;
    std::string peerAddress;
};

// A whole request, handed to a worker: its body as text, or for an upload
// the spool its body went to as it arrived.
struct HttpRequest
{
    HttpRequestHead head;
    std::string body;
    std::shared_ptr<UploadSpool> upload;
    int socket = -1; // its connection, for seeing that the peer has gone
};

// A reply: a status and a body of a known size that is read in pieces as it
// is sent (never joined into one text).
struct HttpReply
{
    int status = 200;
    size_t size = 0;
    // Copies up to `max` bytes from `offset` into `out`; returns how many.
    std::function<size_t(size_t offset, char *out, size_t max)> read;
    bool closeAfter = false;

    static HttpReply text(int status, std::string body, bool closeAfter = false);
};

// The HTTP side of the server, on libmicrohttpd in its event-driven mode: one
// thread reads every connection's heads and bodies (a peer that sends a byte
// now and then costs a descriptor and a small buffer, never a thread), and
// only complete requests go to the workers. The head of each request is
// judged before its body is read: a request may be answered from its head
// alone (a body above what it may send, no session) and is then never read.
class HttpService
{
public:
    struct Handlers
    {
        // From the head: an answer at once (the body is not read), or nothing
        // and the most the body may hold.
        std::function<std::optional<HttpReply>(const HttpRequestHead &, size_t &bodyLimit)> judgeHead;
        // Where the body of a request goes as it arrives, when not into its
        // text (uploads).
        std::function<std::shared_ptr<UploadSpool>(const HttpRequestHead &)> spoolFor;
        // A complete request, in a worker.
        std::function<HttpReply(HttpRequest &)> serve;
        // What a request whose peer stopped sending its body is answered
        // before its connection is closed (`received` bytes of the body came).
        std::function<HttpReply(const HttpRequestHead &, unsigned long long received)> timedOut;
    };

    HttpService(const ServerOptions &options, Handlers handlers);
    ~HttpService();

    // Binds the address and port exclusively (0: any free port); the bound
    // port, or -1 when it is taken or cannot be bound.
    int bindExclusive(const std::string &host, int port);
    // Starts serving on the bound socket (in the service's own threads);
    // false when it cannot start.
    bool start();
    // Returns once shutdown() has ended the service.
    void waitUntilShutDown();
    bool running() const { return m_running.load(); }
    // Ends serving: no new connection; requests in the workers end (their
    // statements see the server's stop), every connection is closed.
    void shutdown();
    const std::atomic<bool> &stopping() const { return m_stopping; }

    // Raises the process's open-file limit to what the system allows; every
    // open connection takes one.
    static void raiseOpenFileLimit();

    static constexpr int kListenBacklog = 4096;

    // One request on its way through the service (libmicrohttpd's
    // per-request state).
    struct Exchange;

private:
    bool access(MHD_Connection *connection, const char *url, const char *method, const char *uploadData,
                size_t *uploadSize, Exchange *&exchange);
    bool queue(MHD_Connection *connection, Exchange &exchange, HttpReply reply);
    void dispatch(MHD_Connection *connection, Exchange &exchange);
    void resumeLater(MHD_Connection *connection, std::chrono::steady_clock::time_point at);
    void runTimers();
    void watchBody(MHD_Connection *connection, Exchange &exchange);
    void unwatchBody(MHD_Connection *connection, Exchange &exchange);
    void forget(Exchange *exchange);
    void closeSilentBodies(std::chrono::steady_clock::time_point now);
    bool peerStillSending(const Exchange &exchange, std::chrono::steady_clock::time_point now) const;

    const ServerOptions &m_options;
    Handlers m_handlers;
    std::unique_ptr<WorkerPool> m_pool;
    int m_listen = -1; // under m_stateMutex: a stop may come from another thread
    MHD_Daemon *m_daemon = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    bool m_served = false;
    // Connections suspended until a time (paced replies), and the thread
    // that resumes them.
    std::mutex m_timerMutex;
    std::condition_variable m_timerWake;
    std::multimap<std::chrono::steady_clock::time_point, MHD_Connection *> m_timers;
    // Requests whose bodies are arriving. Their connections are closed for
    // silence by this service, not by libmicrohttpd: only when the peer
    // itself has sent nothing (its bytes waiting unread mean that the server
    // is behind), and with a reply that says why.
    std::set<Exchange *> m_receiving;
    std::thread m_timerThread;
};

} // namespace server
