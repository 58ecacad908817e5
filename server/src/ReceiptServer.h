#pragma once

#include "BlockText.h"
#include "Database.h"
#include "MethodContext.h"
#include "MethodRegistry.h"
#include "ServerOptions.h"
#include "SessionStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace server {

class DataFolderLock;
class HttpService;
class UploadSpool;
struct HttpReply;
struct HttpRequestHead;

// A reply body as pieces sent one after another: a large value stays the
// string or the blocks its method built, between the texts around it.
struct ReplyPieces
{
    std::vector<std::variant<std::string, BlockText>> pieces;

    size_t size() const;
    std::string joined() &&;
    // Copies up to `max` bytes from `offset`, across pieces: a step of
    // sending the reply. Returns how many (fewer only at the end, or when a
    // spooled piece cannot be read).
    size_t read(size_t offset, char *out, size_t max) const;
};

// The application server: answers POST /QVXSrv/8.2/TServerMethods1/<method>/
// with the reply envelope {"result":[{...}]} in ASCII JSON.
class ReceiptServer
{
public:
    explicit ReceiptServer(ServerOptions options);
    ~ReceiptServer();

    // Opens (and if new, creates) the data folder; returns the console lines.
    // Throws MethodError when another server holds the folder.
    std::vector<std::string> open();

    // Binds the configured address and port, exclusively; returns the port
    // (a free one when the configured port is 0), or -1 when it is taken.
    int bind();
    // Serves on the bound port until stop().
    bool serve();
    // Binds and serves in a background thread; returns the port, or -1.
    int start();
    // Ends the service: running statements are stopped (their transactions
    // rolled back), idle connections closed; returns when serving has ended.
    void stop();
    // Requests being answered right now.
    int activeRequests() const { return m_active.load(); }

    // Answers one request: the reply body text. authorization is the
    // request's "Authorization" header ("Bearer <token>"), empty when none;
    // clientSocket is the connection it came on (-1 without HTTP); its
    // statements stop when it closes. peerAddress: the address it came from.
    std::string handle(const std::string &method, const std::string &body, const std::string &authorization = {},
                       int clientSocket = -1, const std::string &peerAddress = {});
    // upload: the body of an upload method as it arrived (its file apart);
    // none: made here from `body`.
    ReplyPieces handleInPieces(const std::string &method, const std::string &body,
                               const std::string &authorization = {}, int clientSocket = -1,
                               const std::string &peerAddress = {}, std::shared_ptr<UploadSpool> upload = nullptr);
    // The largest request body a method takes: the file uploads more than others.
    size_t bodyLimitOf(const std::string &method) const;
    // The methods that carry a file in their body ("filedata").
    static bool isUpload(const std::string &method);
    // Where an upload's body goes as it arrives.
    std::shared_ptr<UploadSpool> spoolFor(const std::string &method);

    // The log-in sessions. openSession starts one without a password: the
    // log-in method's step after the password was checked, and the way tests
    // of this process act as an operator.
    SessionStore &sessions() { return m_sessions; }
    std::string openSession(int accountId, int operatorId) { return m_sessions.open({accountId, operatorId}); }

    Database &database() { return *m_db; }
    const MethodRegistry &registry() const { return m_registry; }
    const ServerOptions &options() const { return m_options; }

    // The reply envelope around a result object, serialised as ASCII; in
    // pieces, its large values apart from the text around them.
    static std::string envelope(const nlohmann::ordered_json &result);
    static std::string envelope(nlohmann::ordered_json &&result);
    // largeValues: the texts a method kept apart (MethodContext::largeValue()).
    static ReplyPieces envelopePieces(nlohmann::ordered_json &&result,
                                      std::vector<std::pair<std::string, BlockText>> largeValues = {});
    // The refusal of a request body above its method's limit.
    static const char *const kBodyTooLarge;
    // The most a request without a valid session may send (the log-in and
    // its pick lists are small).
    static constexpr size_t kStrangerBodyLimit = 64 * 1024;
    // The most an upload's body may hold besides its file.
    static constexpr size_t kUploadRestLimit = 256 * 1024;
    // The free heap kept for the next large read; above it, an idle server
    // (nothing asked for kIdleBeforeTrim) gives its free memory back.
    static constexpr size_t kKeptHeap = size_t(512) << 20;
    static constexpr std::chrono::seconds kIdleBeforeTrim{2};

private:
    void setupRoutes();
    // Makes the private folder of large replies' files, emptied.
    void prepareSpoolFolder();
    // Judges a request from its head, before its body is read: an answer at
    // once, or nothing and the most its body may hold.
    std::optional<HttpReply> judgeHead(const HttpRequestHead &head, size_t &bodyLimit);
    // Whether the method needs a session whatever its body says (every one
    // but the handshake, the log-in and its pick lists).
    bool needsSessionWhateverTheBody(const std::string &method) const;
    // Refuses (throws MethodError) a request the session may not make; the
    // session of a method that needs one, and in `op` its operator as read
    // for the check.
    std::optional<SessionIdentity> admit(const std::string &method, const nlohmann::ordered_json &request,
                                         const std::string &token, std::optional<Operator> &op);

    ServerOptions m_options;
    std::unique_ptr<DataFolderLock> m_folderLock;
    std::unique_ptr<Database> m_db;
    MethodRegistry m_registry;
    SessionStore m_sessions;
    std::unique_ptr<HttpService> m_http;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_active{0};
    // Gives the heap's free memory above what large reads keep back to the
    // system once the server is idle.
    void trimWhenIdle();
    std::atomic<unsigned long long> m_handled{0};
    std::mutex m_trimMutex;
    std::condition_variable m_trimWake;
    std::thread m_trimmer;
};

} // namespace server
