#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

// One request as the server received it.
struct RecordedRequest
{
    std::string Method;
    std::string Path;  // path with the query, as sent
    std::string Body;  // the exact body bytes
    // Header names as sent, with their values; a name may repeat.
    std::vector<std::pair<std::string, std::string>> Headers;

    // The value of the first header of that name (case-insensitive), or "".
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
    QByteArray body() const { return QByteArray::fromStdString(Body); }
};

// What the server answers to one request.
struct ScriptedReply
{
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::vector<std::pair<std::string, std::string>> Headers; // extra reply headers
    int DelayMs = 0;           // wait before answering (cut short when the server stops)
    bool CloseEarly = false;   // send the headers, then drop the connection mid-body

    // {"<key>":[result]}: the envelope around one result object.
    static ScriptedReply Envelope(const nlohmann::ordered_json &result, const std::string &key = "result");
    static ScriptedReply Raw(std::string bytes, int status = 200);
};

// An HTTP server on 127.0.0.1 (a free port) inside the test. It records every
// request and answers from a queue of scripted replies, then with the default
// reply (an envelope with an empty "msg").
class RecordingHttpServer
{
public:
    RecordingHttpServer();
    ~RecordingHttpServer();
    RecordingHttpServer(const RecordingHttpServer &) = delete;
    RecordingHttpServer &operator=(const RecordingHttpServer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString url() const;
    // The server-method base address the client builds for this host and port.
    QString baseUrl() const;

    // Queues replies, answered in order; then the default reply.
    void enqueue(ScriptedReply reply);
    void setDefaultReply(ScriptedReply reply);
    // A function that answers every request instead of the queue.
    void setHandler(std::function<ScriptedReply(const RecordedRequest &)> handler);

    std::vector<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const;
    size_t requestCount() const;
    void clearRequests();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::vector<RecordedRequest> m_requests;
    std::deque<ScriptedReply> m_queue;
    ScriptedReply m_default;
    std::function<ScriptedReply(const RecordedRequest &)> m_handler;
};

// Makes the server a relay in front of another server on 127.0.0.1: every
// request is recorded and passed on as it came (headers included), and the
// target's reply goes back; `alter`, when given, may change that reply first
// (a test's way to cut or spoil one answer). A target that does not answer
// gives a 502.
void RelayTo(RecordingHttpServer &relay, int targetPort,
             std::function<void(const RecordedRequest &request, ScriptedReply &reply)> alter = {});

// A port on 127.0.0.1 where nothing listens: connecting is refused at once.
int DeadPort();

// A port on 127.0.0.1 that never completes a connection: it listens but never
// accepts, and its queue is already full, so a client's connection attempt
// waits until its connection time-out.
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort &) = delete;
    UnansweredPort &operator=(const UnansweredPort &) = delete;
    int port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    int m_port = 0;
};

} // namespace testsupport
