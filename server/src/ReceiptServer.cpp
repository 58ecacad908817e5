#include "ReceiptServer.h"

#include "Access.h"
#include "DataFolderLock.h"
#include "HttpService.h"
#include "MethodContext.h"
#include "MethodError.h"
#include "PasswordChangeOnly.h"
#include "QueryBudget.h"
#include "RequestParser.h"
#include "ServerLog.h"
#include "UploadSpool.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <cctype>
#include <cstring>
#include <iostream>
#include <mutex>

#include <malloc.h>

namespace server {

const char *const ReceiptServer::kBodyTooLarge = "请求内容超过了允许的大小！";

namespace {
// A large read builds replies of tens of megabytes. Left to the defaults, each
// of those buffers is a fresh mapping whose every page faults in again on the
// next read; kept in the heap they are reused, which makes a full read several
// times faster. The price is that freed memory of that size stays with the
// process.
void KeepLargeBuffers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    });
}
} // namespace

ReceiptServer::ReceiptServer(ServerOptions options)
    : m_options(std::move(options)), m_db(std::make_unique<Database>(m_options.dataFolder)),
      m_sessions(std::chrono::minutes(m_options.sessionIdleMinutes))
{
    KeepLargeBuffers();
    MethodRegistry::fillFromAreas(m_registry);
    setupRoutes();
    m_trimmer = std::thread([this] { trimWhenIdle(); });
}

void ReceiptServer::trimWhenIdle()
{
    // Large reads leave their freed buffers in the heap for the next one; many
    // at once (each thread with its own arena) leave far more. Once nothing
    // has been asked for a while, what is above kKeptHeap goes back.
    std::unique_lock lock(m_trimMutex);
    unsigned long long seen = m_handled;
    while (!m_stopRequested) {
        m_trimWake.wait_for(lock, kIdleBeforeTrim);
        const unsigned long long handled = m_handled;
        const bool idle = handled == seen && m_active == 0;
        seen = handled;
        if (!idle || m_stopRequested)
            continue;
        const struct mallinfo2 heap = mallinfo2();
        if (heap.fordblks > kKeptHeap)
            malloc_trim(0);
    }
}

ReceiptServer::~ReceiptServer()
{
    stop();
}

std::vector<std::string> ReceiptServer::open()
{
    std::filesystem::create_directories(m_options.dataFolder);
    m_folderLock = std::make_unique<DataFolderLock>(m_options.dataFolder);
    if (!m_folderLock->held())
        throw MethodError("数据文件夹 " + m_options.dataFolder + " 正由另一个 receipt-server 使用！");
    prepareSpoolFolder();
    return m_db->open(m_options.demo);
}

void ReceiptServer::prepareSpoolFolder()
{
    // The files of large replies hold data of any account set: the folder is
    // the server user's alone. Their files have no name (or lose it at once),
    // so what a killed server left here is only a name it had no time to
    // remove.
    namespace fs = std::filesystem;
    const fs::path folder = m_options.spoolFolder();
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    std::error_code ec;
    std::vector<fs::path> left;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().rfind("reply-", 0) == 0)
            left.push_back(it->path());
    for (const fs::path &file : left)
        fs::remove(file, ec);
}

std::string ReceiptServer::envelope(const nlohmann::ordered_json &result)
{
    nlohmann::ordered_json copy = result;
    return envelope(std::move(copy));
}

std::string ReceiptServer::envelope(nlohmann::ordered_json &&result)
{
    return envelopePieces(std::move(result)).joined();
}

size_t ReplyPieces::size() const
{
    size_t n = 0;
    for (const auto &p : pieces)
        n += std::visit([](const auto &piece) { return piece.size(); }, p);
    return n;
}

std::string ReplyPieces::joined() &&
{
    if (pieces.size() == 1 && std::holds_alternative<std::string>(pieces.front()))
        return std::move(std::get<std::string>(pieces.front()));
    std::string out;
    out.reserve(size());
    for (const auto &p : pieces) {
        if (const auto *text = std::get_if<std::string>(&p))
            out += *text;
        else
            std::get<BlockText>(p).appendTo(out);
    }
    return out;
}

size_t ReplyPieces::read(size_t offset, char *out, size_t max) const
{
    // Across pieces, so that a reply goes out in as few sends as its size
    // allows, not one for each short text between the large values.
    size_t done = 0, start = 0;
    for (const auto &p : pieces) {
        const size_t size = std::visit([](const auto &piece) { return piece.size(); }, p);
        while (done < max && offset + done < start + size) {
            const size_t at = offset + done - start;
            size_t n = 0;
            if (const auto *blocks = std::get_if<BlockText>(&p)) {
                n = blocks->read(at, out + done, max - done);
            } else {
                n = std::min(max - done, size - at);
                std::memcpy(out + done, std::get<std::string>(p).data() + at, n);
            }
            if (n == 0)
                return done;
            done += n;
        }
        if (done == max)
            break;
        start += size;
    }
    return done;
}

ReplyPieces ReceiptServer::envelopePieces(nlohmann::ordered_json &&result,
                                          std::vector<std::pair<std::string, BlockText>> largeValues)
{
    // Large Base64 values (data sets, files) are pure ASCII that JSON needs no
    // escape for: they are set aside and sent between the pieces of the text
    // around them, so that a reply of many megabytes is neither copied nor
    // scanned again by the JSON writer. A method's own large values are set
    // aside already; a large string is checked first.
    struct Spliced
    {
        std::string mark; // as the JSON writer escapes it
        std::variant<std::string, BlockText> value;
        size_t at = std::string::npos;
    };
    std::vector<Spliced> spliced;
    if (result.is_object()) {
        for (auto &[key, text] : largeValues) {
            auto it = result.find(key);
            if (it != result.end() && it->is_string() && it->get_ref<const std::string &>() == largeValueMark(key))
                spliced.push_back({"\\u0001" + key + "\\u0001", std::move(text)});
        }
        static const char *const kLarge[] = {"datacontent", "filecontent"};
        for (const char *key : kLarge) {
            auto it = result.find(key);
            if (it == result.end() || !it->is_string() || it->get_ref<const std::string &>().size() < 4096)
                continue;
            std::string &value = it->get_ref<std::string &>();
            static const auto kBase64 = [] {
                std::array<bool, 256> t{};
                for (unsigned char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
                    t[c] = true;
                return t;
            }();
            const bool plain = std::all_of(value.begin(), value.end(), [](unsigned char c) { return kBase64[c]; });
            if (!plain)
                continue;
            spliced.push_back({std::string("\\u0001") + key + "\\u0001", std::move(value)});
            *it = largeValueMark(key);
        }
    }
    nlohmann::ordered_json reply;
    reply["result"] = nlohmann::ordered_json::array();
    reply["result"].push_back(std::move(result));
    std::string text = reply.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    ReplyPieces out;
    for (Spliced &s : spliced)
        s.at = text.find(s.mark);
    std::erase_if(spliced, [](const Spliced &s) { return s.at == std::string::npos; });
    if (spliced.empty()) {
        out.pieces.emplace_back(std::move(text));
        return out;
    }
    std::sort(spliced.begin(), spliced.end(), [](const Spliced &a, const Spliced &b) { return a.at < b.at; });
    size_t from = 0;
    for (Spliced &s : spliced) {
        out.pieces.emplace_back(text.substr(from, s.at - from));
        out.pieces.push_back(std::move(s.value));
        from = s.at + s.mark.size();
    }
    out.pieces.emplace_back(text.substr(from));
    return out;
}

bool ReceiptServer::isUpload(const std::string &method)
{
    // An attachment, a picture of the import, a print template.
    return method == "AA_PostFile" || method == "AA_InputFile" || method == "PR_File";
}

size_t ReceiptServer::bodyLimitOf(const std::string &method) const
{
    return isUpload(method) ? std::max(m_options.uploadBodyLimit, m_options.bodyLimit) : m_options.bodyLimit;
}

std::shared_ptr<UploadSpool> ReceiptServer::spoolFor(const std::string &method)
{
    if (!isUpload(method))
        return nullptr;
    return std::make_shared<UploadSpool>(m_db->fileStore(), kUploadRestLimit);
}

namespace {

// Methods answered before a log-in: the handshake, the log-in itself and the
// log-in dialog's pick lists (which accept only that dialog's conditions).
bool answeredWithoutSession(const std::string &method, const nlohmann::ordered_json &request)
{
    if (method == "AA_LinkSrv" || method == "AA_GetLoginData")
        return true;
    if (method != "XT_LoginUser")
        return false;
    // Every status but the log-out notice (-1 or "-1") is a log-in.
    const auto it = request.find("loginstatus");
    if (it == request.end())
        return true;
    if (it->is_number_integer())
        return it->get<long long>() != -1;
    if (it->is_string()) {
        const std::string &text = it->get_ref<const std::string &>();
        const auto b = text.find_first_not_of(' ');
        return b == std::string::npos || text.substr(b, text.find_last_not_of(' ') - b + 1) != "-1";
    }
    return true;
}

// The right an upload method needs whatever its body says; empty when its
// body decides.
std::string uploadRightOf(const std::string &method)
{
    if (method == "PR_File")
        return "0102006";
    if (method == "AA_InputFile")
        return Access::code(Access::ProductPictureImport, RightAction::Add);
    return {};
}

// Whether a key that is a whole number (JSON or text) fits in 32 bits; other
// values are left to the method's own reading.
bool fitsInt32(const nlohmann::ordered_json &request, const char *key)
{
    const auto it = request.find(key);
    if (it == request.end())
        return true;
    long long n = 0;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(INT32_MAX))
            return false;
        n = it->get<long long>();
    } else if (it->is_string()) {
        const std::string &text = it->get_ref<const std::string &>();
        const auto b = text.find_first_not_of(' ');
        if (b == std::string::npos)
            return true;
        const auto e = text.find_last_not_of(' ') + 1;
        const auto [p, ec] = std::from_chars(text.data() + b, text.data() + e, n);
        if (ec == std::errc::result_out_of_range)
            return false;
        if (ec != std::errc() || p != text.data() + e)
            return true;
    } else {
        return true;
    }
    return n >= INT32_MIN && n <= INT32_MAX;
}

// Whether a key of the body, when present, names the given number.
bool namesOnly(const nlohmann::ordered_json &request, const char *key, int expected)
{
    const auto it = request.find(key);
    if (it == request.end() || it->is_null())
        return true;
    if (it->is_number_integer())
        return it->get<long long>() == expected;
    if (it->is_string()) {
        std::string text = it->get<std::string>();
        const auto b = text.find_first_not_of(' ');
        if (b == std::string::npos)
            return false;
        text = text.substr(b, text.find_last_not_of(' ') - b + 1);
        return text == std::to_string(expected);
    }
    return false;
}

} // namespace

std::optional<SessionIdentity> ReceiptServer::admit(const std::string &method, const nlohmann::ordered_json &request,
                                                    const std::string &token, std::optional<Operator> &op)
{
    // Identity keys out of range are refused as such, before anything is
    // compared with them (a number cut to 32 bits could name someone else).
    for (const char *key : {"accountid", "opid", "oldopid"})
        if (!fitsInt32(request, key))
            throw MethodError(std::string("参数") + key + "超出范围！");
    std::optional<SessionIdentity> session;
    if (!token.empty())
        session = m_sessions.find(token);
    if (answeredWithoutSession(method, request))
        return session;
    if (!session)
        throw MethodError(Access::loginRefusal());
    // The body names the session's account set and operator, or none.
    for (const char *key : {"opid", "oldopid"})
        if (!namesOnly(request, key, session->operatorId))
            throw MethodError(Access::sessionRefusal());
    if (!namesOnly(request, "accountid", session->accountId))
        throw MethodError(Access::sessionRefusal());
    {
        Connection system = m_db->system();
        Statement s = system.prepareKept("SELECT ifnull(useflag,0) FROM xt_sysinfo WHERE sysinfoid = ?");
        s.bind(1, session->accountId);
        if (!s.step() || s.integer(0) != 0) {
            m_sessions.close(token);
            throw MethodError("账套已停用！");
        }
    }
    // An operator disabled or removed since his log-in is served no more.
    Connection c = m_db->account(session->accountId);
    op = MethodContext::operatorOf(c, session->operatorId);
    if (session->passwordChangeOnly && !PasswordChangeOnly::answers(method))
        throw MethodError(PasswordChangeOnly::refusal());
    return session;
}

namespace {
nlohmann::ordered_json failure(const std::string &text)
{
    nlohmann::ordered_json result;
    result["msg"] = text;
    return result;
}
} // namespace

std::string ReceiptServer::handle(const std::string &method, const std::string &body, const std::string &authorization,
                                  int clientSocket, const std::string &peerAddress)
{
    return handleInPieces(method, body, authorization, clientSocket, peerAddress).joined();
}

ReplyPieces ReceiptServer::handleInPieces(const std::string &method, const std::string &body,
                                          const std::string &authorization, int clientSocket,
                                          const std::string &peerAddress, std::shared_ptr<UploadSpool> upload)
{
    struct Active
    {
        std::atomic<int> &count;
        std::atomic<unsigned long long> &handled;
        Active(std::atomic<int> &c, std::atomic<unsigned long long> &h) : count(c), handled(h) { ++count; }
        ~Active()
        {
            --count;
            ++handled;
        }
    } active(m_active, m_handled);
    const MethodHandler *handler = m_registry.find(method);
    if (!handler)
        return envelopePieces(failure("服务器不支持该方法：" + method));
    if (body.size() > bodyLimitOf(method))
        return envelopePieces(failure(kBodyTooLarge));
    // A method that needs a session is refused without one before its body
    // is read, as the head already is.
    if (needsSessionWhateverTheBody(method)) {
        const std::string token = SessionStore::bearerToken(authorization);
        if (token.empty() || !m_sessions.find(token))
            return envelopePieces(failure(Access::loginRefusal()));
    }
    // The text of an internal failure is for the server's log, never the reply.
    const char *const internalFailure = "服务器内部错误，详细信息已写入服务器日志。";
    try {
        // An upload's file is decoded into a file of its own (as it arrived
        // over HTTP); the rest of its body is parsed.
        if (isUpload(method) && !upload) {
            upload = spoolFor(method);
            if (!upload->append(body.data(), body.size()))
                return envelopePieces(failure(kBodyTooLarge));
        }
        if (upload && !upload->finish())
            return envelopePieces(failure(upload->failedToWrite() ? "文件保存失败！" : "请求格式错误！"));
        std::optional<nlohmann::ordered_json> request =
            RequestParser::parse(upload ? upload->rest() : body, m_options.maxObjectKeys);
        if (!request)
            return envelopePieces(failure("请求格式错误！"));
        if (upload) {
            // A file text the stream did not see as one (its key written with
            // escapes) is taken from the parse.
            const auto file = request->find("filedata");
            if (file != request->end() && file->is_string() && !file->get_ref<const std::string &>().empty() &&
                !upload->takeText(file->get_ref<const std::string &>()))
                return envelopePieces(failure(upload->failedToWrite() ? "文件保存失败！" : "请求格式错误！"));
        }
        QueryBudget budget(m_options, &m_stopRequested, clientSocket);
        QueryBudget::Scope scope(budget);
        nlohmann::ordered_json result;
        std::vector<std::pair<std::string, BlockText>> largeValues;
        bool loggedIn = false;
        try {
            const std::string token = SessionStore::bearerToken(authorization);
            std::optional<Operator> op;
            std::optional<SessionIdentity> session = admit(method, *request, token, op);
            loggedIn = session.has_value();
            MethodContext ctx(*m_db, m_options, method, std::move(*request), &m_sessions, std::move(session), token);
            if (op)
                ctx.setAdmittedOperator(std::move(*op));
            ctx.setPeerAddress(peerAddress);
            ctx.setUpload(upload.get());
            result = (*handler)(ctx);
            largeValues = ctx.takeLargeValues();
        } catch (const DatabaseError &e) {
            // SQLite's text names the tables and files behind the log-in:
            // a caller who has not logged in never reads it.
            if (loggedIn) {
                result = failure(e.what());
            } else {
                ServerLog::write(method + "：" + e.what());
                result = failure(internalFailure);
            }
        } catch (const MethodError &e) {
            result = failure(e.what());
        }
        return envelopePieces(std::move(result), std::move(largeValues));
    } catch (const std::bad_alloc &) {
        ServerLog::write(method + "：内存不足");
        return envelopePieces(failure("服务器内存不足，请缩小查询范围或稍后再试！"));
    } catch (const std::exception &e) {
        ServerLog::write(method + "：" + e.what());
        return envelopePieces(failure(internalFailure));
    } catch (...) {
        ServerLog::write(method + "：未知异常");
        return envelopePieces(failure(internalFailure));
    }
}

std::optional<HttpReply> ReceiptServer::judgeHead(const HttpRequestHead &head, size_t &bodyLimit)
{
    // Each refusal here is the one the whole request would get: the head is
    // judged by the same rules, in the same order, as far as it reaches.
    bodyLimit = bodyLimitOf(head.method);
    auto refusal = [](int status, const std::string &text) {
        return HttpReply::text(status, envelope(failure(text)), true);
    };
    // Lengths that disagree frame the body two ways (a proxy in front may
    // have taken the other one): nothing of it is read.
    if (head.conflictingLength)
        return refusal(400, "请求格式错误！");
    // What a body above the limit is refused with.
    std::string overLimit = kBodyTooLarge;
    int overLimitStatus = 413;
    const std::string token = SessionStore::bearerToken(head.authorization);
    const std::optional<SessionIdentity> session = token.empty() ? std::nullopt : m_sessions.find(token);
    if (!session) {
        // A stranger sends only what a log-in needs; the methods that need a
        // session are refused before their body is read.
        bodyLimit = std::min(bodyLimit, kStrangerBodyLimit);
        if (needsSessionWhateverTheBody(head.method))
            return refusal(200, Access::loginRefusal());
    } else if (session->passwordChangeOnly && !PasswordChangeOnly::answers(head.method)) {
        // A session that may only set its password: the other methods read a
        // small body (answered as the whole request decides) and refuse a
        // larger one for that reason.
        bodyLimit = std::min(bodyLimit, kStrangerBodyLimit);
        overLimit = PasswordChangeOnly::refusal();
        overLimitStatus = 200;
    } else if (const std::string right = uploadRightOf(head.method); !right.empty()) {
        // An upload whose right the URL names: without the right, only a small
        // body is read (and answered as the whole request decides); a file is
        // refused for the right before it is read.
        try {
            Connection c = m_db->account(session->accountId);
            const Operator op = MethodContext::operatorOf(c, session->operatorId);
            if (!MethodContext::hasRight(c, op, right)) {
                bodyLimit = std::min(bodyLimit, kStrangerBodyLimit);
                overLimit = Access::refusal(right);
                overLimitStatus = 200;
            }
        } catch (const MethodError &) {
            // Judged, with its reason, once the request is whole.
        }
    }
    // A body above the limit is refused from its length alone (and before a
    // client that asks first sends it); one sent in chunks stops there too.
    if (head.contentLength && *head.contentLength > bodyLimit)
        return refusal(overLimitStatus, overLimit);
    return std::nullopt;
}

bool ReceiptServer::needsSessionWhateverTheBody(const std::string &method) const
{
    return m_registry.find(method) && !answeredWithoutSession(method, nlohmann::ordered_json::object());
}

void ReceiptServer::setupRoutes()
{
    HttpService::Handlers handlers;
    handlers.judgeHead = [this](const HttpRequestHead &head, size_t &bodyLimit) {
        return judgeHead(head, bodyLimit);
    };
    handlers.spoolFor = [this](const HttpRequestHead &head) { return spoolFor(head.method); };
    handlers.timedOut = [this](const HttpRequestHead &head, unsigned long long received) {
        const long long seconds = m_options.requestDeadline.count();
        ServerLog::write(head.method + "：接收请求超时，连接已关闭（" + head.peerAddress + "，" + std::to_string(seconds) +
                         "秒内没有收到数据，已收到" + std::to_string(received) +
                         (head.contentLength ? "/" + std::to_string(*head.contentLength) : std::string()) + "字节）");
        return HttpReply::text(408,
                               envelope(failure("接收请求超时：" + std::to_string(seconds) +
                                                "秒内没有收到数据，连接已关闭，请重试！")),
                               true);
    };
    handlers.serve = [this](HttpRequest &request) {
        // The reply goes out piece by piece, without being joined.
        auto reply = std::make_shared<ReplyPieces>(handleInPieces(request.head.method, request.body,
                                                                  request.head.authorization, request.socket,
                                                                  request.head.peerAddress, std::move(request.upload)));
        request.body = std::string();
        HttpReply r;
        r.size = reply->size();
        r.read = [reply](size_t offset, char *out, size_t max) { return reply->read(offset, out, max); };
        return r;
    };
    m_http = std::make_unique<HttpService>(m_options, std::move(handlers));
}

int ReceiptServer::bind()
{
    return m_http->bindExclusive(m_options.listenAddress, m_options.port);
}

bool ReceiptServer::serve()
{
    if (m_stopRequested)
        return true;
    if (!m_http->start())
        return false;
    m_http->waitUntilShutDown();
    return true;
}

int ReceiptServer::start()
{
    const int port = bind();
    if (port <= 0)
        return -1;
    if (m_stopRequested || !m_http->start())
        return -1;
    m_thread = std::thread([this] { m_http->waitUntilShutDown(); });
    return port;
}

void ReceiptServer::stop()
{
    // Running statements see the flag through their budgets and stop.
    m_stopRequested = true;
    {
        std::lock_guard lock(m_trimMutex);
        m_trimWake.notify_all();
    }
    if (m_trimmer.joinable())
        m_trimmer.join();
    if (m_http)
        m_http->shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace server
