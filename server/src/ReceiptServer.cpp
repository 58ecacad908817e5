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

#include <httplib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <cctype>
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
    return m_db->open(m_options.demo);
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

bool ReplyPieces::write(size_t offset, size_t length, httplib::DataSink &sink) const
{
    size_t start = 0;
    for (const auto &p : pieces) {
        const size_t size = std::visit([](const auto &piece) { return piece.size(); }, p);
        if (offset < start + size) {
            const size_t at = offset - start;
            const std::string_view rest = std::holds_alternative<std::string>(p)
                                              ? std::string_view(std::get<std::string>(p)).substr(at)
                                              : std::get<BlockText>(p).from(at);
            return sink.write(rest.data(), std::min(length, rest.size()));
        }
        start += size;
    }
    return false;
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

size_t ReceiptServer::bodyLimitOf(const std::string &method) const
{
    // The methods that carry a file (an attachment or a print template) in their body.
    static const char *const kUploads[] = {"AA_PostFile", "AA_InputFile", "PR_File"};
    for (const char *upload : kUploads)
        if (method == upload)
            return std::max(m_options.uploadBodyLimit, m_options.bodyLimit);
    return m_options.bodyLimit;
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
                                                    const std::string &token)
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
        Statement s = system.prepare("SELECT ifnull(useflag,0) FROM xt_sysinfo WHERE sysinfoid = ?");
        s.bind(1, session->accountId);
        if (!s.step() || s.integer(0) != 0) {
            m_sessions.close(token);
            throw MethodError("账套已停用！");
        }
    }
    // An operator disabled or removed since his log-in is served no more.
    Connection c = m_db->account(session->accountId);
    MethodContext::operatorOf(c, session->operatorId);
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
                                  int clientSocket)
{
    return handleInPieces(method, body, authorization, clientSocket).joined();
}

ReplyPieces ReceiptServer::handleInPieces(const std::string &method, const std::string &body,
                                          const std::string &authorization, int clientSocket)
{
    struct Active
    {
        std::atomic<int> &count;
        explicit Active(std::atomic<int> &c) : count(c) { ++count; }
        ~Active() { --count; }
    } active(m_active);
    const MethodHandler *handler = m_registry.find(method);
    if (!handler)
        return envelopePieces(failure("服务器不支持该方法：" + method));
    if (body.size() > bodyLimitOf(method))
        return envelopePieces(failure(kBodyTooLarge));
    // The text of an internal failure is for the server's log, never the reply.
    const char *const internalFailure = "服务器内部错误，详细信息已写入服务器日志。";
    try {
        std::optional<nlohmann::ordered_json> request = RequestParser::parse(body, m_options.maxObjectKeys);
        if (!request)
            return envelopePieces(failure("请求格式错误！"));
        QueryBudget budget(m_options, &m_stopRequested, clientSocket);
        QueryBudget::Scope scope(budget);
        nlohmann::ordered_json result;
        std::vector<std::pair<std::string, BlockText>> largeValues;
        try {
            const std::string token = SessionStore::bearerToken(authorization);
            std::optional<SessionIdentity> session = admit(method, *request, token);
            MethodContext ctx(*m_db, m_options, method, std::move(*request), &m_sessions, std::move(session), token);
            result = (*handler)(ctx);
            largeValues = ctx.takeLargeValues();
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

void ReceiptServer::setupRoutes()
{
    m_http = std::make_unique<HttpService>(m_options);
    m_http->set_payload_max_length(std::max(m_options.bodyLimit, m_options.uploadBodyLimit));
    // A body above its method's limit is refused from its length alone, before
    // it is read (and before a client that asks first sends it).
    auto refuseLargeBody = [this](const httplib::Request &req, httplib::Response &res) {
        static const std::string kPrefix = "/QVXSrv/8.2/TServerMethods1/";
        if (req.path.rfind(kPrefix, 0) != 0)
            return false;
        std::string method = req.path.substr(kPrefix.size());
        if (!method.empty() && method.back() == '/')
            method.pop_back();
        // A body sent in chunks, without a length, stops at the same limit.
        HttpService::limitBody(bodyLimitOf(method));
        if (!req.has_header("Content-Length"))
            return false;
        const std::string length = req.get_header_value("Content-Length");
        unsigned long long n = 0;
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
        if (ec == std::errc() && end == length.data() + length.size() && n <= bodyLimitOf(method))
            return false;
        res.status = 413;
        res.set_header("Connection", "close");
        HttpService::closeAfterReply();
        res.set_content(envelope(failure(kBodyTooLarge)), "application/json");
        return true;
    };
    m_http->set_pre_routing_handler([refuseLargeBody](const httplib::Request &req, httplib::Response &res) {
        return refuseLargeBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                         : httplib::Server::HandlerResponse::Unhandled;
    });
    m_http->set_expect_100_continue_handler([refuseLargeBody](const httplib::Request &req, httplib::Response &res) {
        return refuseLargeBody(req, res) ? 413 : 100;
    });
    // Replies go out at once; small ones would otherwise wait for the peer's
    // delayed acknowledgement.
    m_http->set_tcp_nodelay(true);

    m_http->Post(R"(/QVXSrv/8\.2/TServerMethods1/([A-Za-z0-9_]+)/?)",
                 [this](const httplib::Request &req, httplib::Response &res) {
                     // The reply goes out piece by piece, without being joined.
                     auto reply = std::make_shared<ReplyPieces>(
                         handleInPieces(req.matches[1].str(), req.body, req.get_header_value("Authorization"),
                                        HttpService::currentSocket()));
                     res.set_content_provider(
                         reply->size(), "application/json",
                         [reply](size_t offset, size_t length, httplib::DataSink &sink) {
                             return reply->write(offset, length, sink);
                         });
                 });
}

int ReceiptServer::bind()
{
    return m_http->bindExclusive(m_options.listenAddress, m_options.port);
}

bool ReceiptServer::serve()
{
    if (m_stopRequested)
        return true;
    return m_http->listen_after_bind();
}

int ReceiptServer::start()
{
    const int port = bind();
    if (port <= 0)
        return -1;
    m_thread = std::thread([this] { serve(); });
    // The socket already listens; wait only until the accept loop runs, so that
    // stop() always finds it.
    while (!m_http->is_running())
        std::this_thread::yield();
    return port;
}

void ReceiptServer::stop()
{
    // Running statements see the flag through their budgets and stop.
    m_stopRequested = true;
    if (m_http)
        m_http->shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace server
