// Requests that try to stop, freeze or exhaust the server: out-of-range numbers,
// runaway statements, huge replies, huge bodies and objects, internal failures.

#include "ServerFixture.h"

#include "Access.h"
#include "PasswordChangeOnly.h"
#include "MethodContext.h"
#include "MethodRegistry.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// A method that fails the way a library call inside a handler can fail.
RECEIPT_SERVER_METHODS(FailingTestMethods)
{
    registry.add("ZZ_Fail", [](server::MethodContext &ctx) -> server::Json {
        const std::string how = ctx.text("how");
        if (how == "stoll")
            throw std::out_of_range("stoll");
        if (how == "alloc")
            throw std::bad_alloc();
        if (how == "json")
            return server::Json(ctx.body().at("missing"));
        throw 42;
    });
}

namespace servertest {
namespace {

// A pause between requests on one connection, long enough for the server to
// see the connection idle.
constexpr std::chrono::milliseconds kIdlePause{150};

std::string PackBody(const std::string &extra, const std::string &fields = "*",
                     const std::string &condition = "1=1", const std::string &table = "v_aa_companylist a")
{
    Json body = Json::object();
    body["loginflag"] = "0";
    body["accountid"] = 1;
    body["opid"] = 1;
    body["flag"] = 1;
    body["tablename"] = table;
    body["fldname"] = fields;
    body["sort"] = "companyid asc";
    body["curpage"] = 1;
    body["condition"] = condition;
    // extra: pairs in JSON that replace or add keys.
    const Json changes = Json::parse("{" + extra + "}");
    for (const auto &[key, value] : changes.items())
        body[key] = value;
    return body.dump();
}

// A condition that reads the 36 demo customers six times over: billions of
// rows, far beyond any budget.
const char *const kCrossJoin = "1=1 and (select count(*) from aa_company x1, aa_company x2, aa_company x3, "
                               "aa_company x4, aa_company x5, aa_company x6) > 0";

// A connection opened by a test and left as it is.
class RawConnection
{
public:
    // from: the loopback address to connect from (another "machine").
    explicit RawConnection(int port, const char *from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    void send(const std::string &bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Sends until the peer stops taking bytes; how many it took.
    size_t sendAll(const std::string &bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 30000) <= 0)
                break;
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }
    // True while the server has neither answered nor closed the connection.
    bool waiting()
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    // Reads until the server closes; false when it does not within the guard.
    bool closedByServer(std::chrono::seconds guard)
    {
        char buf[4096];
        const auto until = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && ::recv(m_fd, buf, sizeof buf, 0) <= 0)
                return true;
        }
        return false;
    }
    // Sends a request and reads until its whole reply (head and the body its
    // length names) or a "100 Continue" is there, or the server closes.
    std::string exchange(const std::string &request)
    {
        send(request);
        std::string out;
        char buf[4096];
        for (;;) {
            const size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos) {
                if (out.rfind("HTTP/1.1 100", 0) == 0)
                    return out;
                const size_t at = out.find("Content-Length: ");
                if (at != std::string::npos && at < head &&
                    out.size() >= head + 4 + std::stoul(out.substr(at + 16, out.find("\r\n", at) - at - 16)))
                    return out;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return out;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int m_fd = -1;
};

// One request on a new connection: its reply, or its "100 Continue".
std::string Exchange(int port, const std::string &request)
{
    RawConnection c(port);
    return c.connected() ? c.exchange(request) : std::string("<no connection>");
}

std::string PostHead(const std::string &method, size_t length, bool expectContinue, const std::string &token = {})
{
    return "POST /QVXSrv/8.2/TServerMethods1/" + method + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
           (expectContinue ? "Expect: 100-continue\r\n" : "") + "\r\n";
}

class ServerLimits : public ServerFixture
{
protected:
    std::string bodyMsg(const std::string &reply)
    {
        const size_t at = reply.find("\r\n\r\n");
        if (at == std::string::npos)
            return "<no reply>";
        const Json r = Json::parse(reply.substr(at + 4), nullptr, false);
        if (r.is_discarded() || !r.contains("result"))
            return "<not the envelope>";
        return r["result"][0].value("msg", std::string("<no msg>"));
    }
};

TEST_F(ServerLimits, NumbersOutsideTheirRangeAreRefusedNotCut)
{
    struct Case
    {
        const char *what;
        std::string extra;
        std::string msg;
    };
    const std::string pageRange = "参数curpage超出范围！";
    const std::string accountRange = "参数accountid超出范围！";
    const Case cases[] = {
        {"page 2^62: its offset overflowed", R"("curpage":4611686018427387904)", pageRange},
        {"page 2^31", R"("curpage":2147483648)", pageRange},
        {"page as text", R"("curpage":"4611686018427387904")", pageRange},
        {"page beyond 64 bits", R"("curpage":18446744073709551615)", pageRange},
        {"page beyond 64 bits as text", R"("curpage":"99999999999999999999")", pageRange},
        {"page as a huge decimal", R"("curpage":1e300)", pageRange},
        {"account 2^40+1 would be account 1", R"("accountid":1099511627777)", accountRange},
        {"account as a negative 2^40", R"("accountid":-1099511627776)", accountRange},
        {"operator 2^32+1 would be operator 1", R"("opid":4294967297)", "参数opid超出范围！"},
    };
    // With a session of the account set: the range is judged before the
    // body's ids are compared with the session's.
    const std::string token = sessionOf(1, 1);
    for (const Case &c : cases) {
        EXPECT_EQ(msgWith("AA_GetPackData", PackBody(c.extra), token), c.msg) << c.what;
    }
    // The last page a 32-bit number names is simply past the rows.
    const Json last = post("AA_GetPackData", PackBody(R"("curpage":2147483647)"));
    EXPECT_EQ(last["msg"], "");
    EXPECT_EQ(last["datacount"], 36);
    EXPECT_TRUE(rowsOf(last["datacontent"]).rows.empty());
    // "top" with a count beyond 64 bits is a refused piece, not a library failure.
    const std::string top = msg("AA_GetPackData", PackBody("", "top 99999999999999999999 *"));
    EXPECT_EQ(top.find("服务器内部错误"), std::string::npos) << top;
    EXPECT_EQ(top, "SQL条件不合法：top 99999999999999999999");
    // And the server still answers.
    EXPECT_EQ(post("AA_GetPackData", PackBody(""))["datacount"], 36);
}

TEST_F(ServerLimits, AFailureInsideAMethodAnswersTheSystemsTextAndLogsTheDetail)
{
    const std::string internal = "服务器内部错误，详细信息已写入服务器日志。";
    struct Case
    {
        const char *how;
        std::string msg;
        const char *logged;
    };
    const Case cases[] = {{"stoll", internal, "stoll"},
                          {"alloc", "服务器内存不足，请缩小查询范围或稍后再试！", "内存不足"},
                          {"json", internal, "key 'missing' not found"},
                          {"other", internal, "未知异常"}};
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        const std::string reply = postRaw("ZZ_Fail", "{" + head() + R"(,"how":")" + c.how + R"("})");
        const std::string log = testing::internal::GetCapturedStderr();
        const Json r = Json::parse(reply, nullptr, false);
        ASSERT_FALSE(r.is_discarded()) << reply;
        EXPECT_EQ(r["result"][0]["msg"], c.msg) << c.how;
        for (const char *inner : {"stoll", "bad_alloc", "std::", "json.exception", "missing"})
            EXPECT_EQ(reply.find(inner), std::string::npos) << c.how << ": " << reply;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.how << ": " << log;
        EXPECT_NE(log.find("ZZ_Fail"), std::string::npos) << log;
    }
}

class QueryBudgets : public ServerLimits
{
protected:
    void SetUp() override
    {
        m_options.queryStepLimit = 100'000'000;
        m_options.writeStepLimit = 10'000'000;
        ServerLimits::SetUp();
    }
};

TEST_F(QueryBudgets, ARunawayReadIsStoppedWhileOtherClientsAreAnswered)
{
    const std::string stopped = "查询超出了允许的运行时间或计算量，已被中止！请缩小查询范围。";
    std::atomic<bool> runawayDone{false};
    auto runaway = std::async(std::launch::async, [&] {
        const std::string m = msg("AA_GetPackData", PackBody("", "*", kCrossJoin));
        runawayDone = true;
        return m;
    });
    // Another client reads and writes while the runaway runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Json page = post("AA_GetPackData", PackBody(""));
    EXPECT_EQ(page["datacount"], 36);
    EXPECT_FALSE(runawayDone.load()) << "the runaway ended before the other read was answered";
    EXPECT_EQ(runaway.get(), stopped);
    // Its connection and the server go on serving.
    EXPECT_EQ(post("AA_GetPackData", PackBody(""))["datacount"], 36);
}

TEST_F(QueryBudgets, ARunawayInsideAWriteIsStoppedSoonAndOtherWritesGoOn)
{
    const std::string before = snapshot();
    auto insert = [this](const std::string &code, const std::string &condition) {
        return msg("AA_Insert1", Ascii("{" + head() + R"(,"tbname":"aa_company","fldname":"tablecode,name","fldcontent":"')" +
                                       code + "','" + code + R"('","condition":")" + condition +
                                       R"(","repeat":"客户","tbid":"companyid","billflag":0,"billid":0,"referbillid":0})"));
    };
    // The duplicate test runs inside the write transaction, which holds the
    // write lock for everyone else.
    auto runaway = std::async(std::launch::async, [&] { return insert("RUNAWAY", kCrossJoin); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // This write waits for the lock, which the stopped transaction gives back.
    EXPECT_EQ(insert("OTHER", "tablecode='OTHER'"), "");
    EXPECT_EQ(runaway.get(), "查询超出了允许的运行时间或计算量，已被中止！请缩小查询范围。");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_company WHERE tablecode='RUNAWAY'"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_company WHERE tablecode='OTHER'"), "1");
}

TEST_F(QueryBudgets, TheStepBudgetStopsAStatementWhateverTheClock)
{
    m_server.reset();
    m_options.queryStepLimit = 2'000'000;
    m_server = std::make_unique<server::ReceiptServer>(m_options);
    m_server->open();
    m_port = m_server->start();
    ASSERT_GT(m_port, 0);
    EXPECT_EQ(msg("AA_GetPackData", PackBody("", "*", kCrossJoin)),
              "查询超出了允许的运行时间或计算量，已被中止！请缩小查询范围。");
    // An ordinary read stays far inside the budget.
    EXPECT_EQ(post("AA_GetPackData", PackBody(""))["datacount"], 36);
}

TEST_F(QueryBudgets, ARunawayStopsWhenItsClientHasGone)
{
    m_server.reset();
    m_options.queryStepLimit = 1'000'000'000'000;
    m_server = std::make_unique<server::ReceiptServer>(m_options);
    m_server->open();
    m_port = m_server->start();
    ASSERT_GT(m_port, 0);
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(1, 0);
        // The client gives up waiting and closes its connection.
        const std::string body = PackBody("", "*", kCrossJoin);
        EXPECT_FALSE(client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/",
                                 {{"Authorization", "Bearer " + sessionFor(body)}}, body, "application/json"));
    }
    // With a budget of hours of work, only the closed connection ends it (a
    // generous guard, not a timing).
    for (int i = 0; i < 400 && m_server->activeRequests() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_server->activeRequests(), 0);
    EXPECT_EQ(post("AA_GetPackData", PackBody(""))["datacount"], 36);
}

class ReplyLimit : public ServerLimits
{
protected:
    void SetUp() override
    {
        m_options.replyLimit = size_t(2) << 20;
        ServerLimits::SetUp();
    }
};

TEST_F(ReplyLimit, AReplyThatWouldPassTheLimitIsRefusedAsItsRowsAreWritten)
{
    const std::string refused = "返回的数据超过了允许的大小（2 MB），已被中止！请缩小查询范围。";
    // Each level multiplies the code by 40: 2.56 million characters a row.
    std::string grow = "tablecode";
    for (int i = 0; i < 4; ++i)
        grow = "replace(" + grow + ",'K','" + std::string(40, 'K') + "')";
    struct Case
    {
        const char *what;
        std::string fields;
        std::string msg;
    };
    const Case cases[] = {
        {"computed column (values held first)", "companyid," + grow + " as big", refused},
        {"small computed column", "companyid,replace(tablecode,'K','k') as small", ""},
    };
    // Long remarks make the declared columns of all rows pass the limit too.
    const std::string longText(100000, 'x');
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((m_options.dataFolder + "/account1.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        ASSERT_EQ(sqlite3_exec(db, ("UPDATE aa_company SET remark = '" + longText + "'").c_str(), nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    for (const Case &c : cases) {
        Json body = Json::parse(PackBody("", c.fields));
        body["flag"] = 0;
        EXPECT_EQ(msg("AA_GetPackData", body.dump()), c.msg) << c.what;
    }
    // Declared columns only (the fast writer): the long remarks pass the limit too.
    Json typed = Json::parse(PackBody("", "companyid,tablecode,remark", "1=1", "aa_company a"));
    typed["flag"] = 0;
    EXPECT_EQ(msg("AA_GetPackData", typed.dump()), refused);
    // A page of the same table stays below it.
    Json page = Json::parse(PackBody("", "companyid,tablecode,remark", "companyid <= 10", "aa_company a"));
    EXPECT_EQ(msg("AA_GetPackData", page.dump()), "");
}

TEST_F(ServerLimits, ABodyAboveItsMethodsLimitIsRefusedFromItsLength)
{
    const std::string tooLarge = "请求内容超过了允许的大小！";
    const std::string body = PackBody("");
    const std::string token = sessionFor(body);
    // Without the body ever being sent: the length alone decides.
    std::string reply = Exchange(m_port, PostHead("AA_GetPackData", size_t(100) << 20, false, token));
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(bodyMsg(reply), tooLarge);
    // A client that asks first is told before it sends.
    reply = Exchange(m_port, PostHead("AA_EditBill", (size_t(8) << 20) + 1, true, token));
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(bodyMsg(reply), tooLarge);
    // A file upload may send a 50 MB file.
    reply = Exchange(m_port, PostHead("AA_PostFile", size_t(70) << 20, true, token));
    EXPECT_EQ(reply.rfind("HTTP/1.1 100", 0), 0u) << reply.substr(0, 200);
    reply = Exchange(m_port, PostHead("AA_PostFile", size_t(80) << 20, true, token));
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    // A body sent in chunks, without a length, stops at the same limit.
    {
        RawConnection c(m_port);
        c.send("POST /QVXSrv/8.2/TServerMethods1/AA_GetPackData/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Authorization: Bearer " + token + "\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk(1 << 20, ' ');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        // The kernel's buffers on both sides take up to 36 MB here without
        // the server reading a byte; beyond that only a server that reads on
        // takes more, and a server that closed takes nothing.
        size_t sent = 0;
        for (int i = 0; i < 64; ++i)
            sent += c.sendAll(size + chunk + "\r\n");
        EXPECT_LT(sent, size_t(64) << 20) << "the server read past the limit";
    }
    // A body within the limit is read and answered.
    reply = Exchange(m_port, PostHead("AA_GetPackData", body.size(), false, token) + body);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(bodyMsg(reply), "");
}

TEST_F(ServerLimits, WithoutASessionABodyIsRefusedFromTheHeadBeforeItIsRead)
{
    // No byte of the body is sent: the answer comes from the head alone, for
    // a missing token and for one the server never gave.
    for (const char *method : {"AA_PostFile", "PR_File", "AA_InputFile", "AA_GetPackData", "AA_EditBill"}) {
        for (const std::string &token : {std::string(), std::string(64, 'a')}) {
            const std::string reply = Exchange(m_port, PostHead(method, size_t(70) << 20, true, token));
            EXPECT_EQ(bodyMsg(reply), server::Access::loginRefusal()) << method << " " << reply.substr(0, 100);
        }
    }
    // The body sent anyway is not read on: the server closes the connection
    // long before 64 MB have gone in.
    {
        RawConnection c(m_port);
        c.send(PostHead("AA_PostFile", size_t(64) << 20, false));
        const size_t taken = c.sendAll(std::string(size_t(64) << 20, 'x'));
        EXPECT_LT(taken, size_t(64) << 20);
    }
    // The log-in and its pick lists, answered without a session, take only a small body.
    const std::string login =
        Exchange(m_port, PostHead("XT_LoginUser", server::ReceiptServer::kStrangerBodyLimit + 1, true));
    EXPECT_EQ(login.rfind("HTTP/1.1 413", 0), 0u) << login.substr(0, 200);
    EXPECT_EQ(bodyMsg(login), "请求内容超过了允许的大小！");
    const std::string small = Exchange(m_port, PostHead("AA_GetLoginData", 1000, true));
    EXPECT_EQ(small.rfind("HTTP/1.1 100", 0), 0u) << small.substr(0, 200);
    // With a session the same upload is asked for.
    const std::string own = Exchange(m_port, PostHead("AA_PostFile", size_t(70) << 20, true, sessionOf(1, 1)));
    EXPECT_EQ(own.rfind("HTTP/1.1 100", 0), 0u) << own.substr(0, 200);
    // An upload whose right the URL names is refused from the head when the
    // session's operator (张三) lacks it.
    for (const auto &[method, right] : std::vector<std::pair<std::string, std::string>>{
             {"PR_File", "0102006"}, {"AA_InputFile", "0101203"}}) {
        const std::string refused = Exchange(m_port, PostHead(method, size_t(70) << 20, true, sessionOf(1, 2)));
        EXPECT_EQ(bodyMsg(refused), server::Access::refusal(right)) << method;
        EXPECT_EQ(Exchange(m_port, PostHead(method, size_t(70) << 20, true, sessionOf(1, 1))).rfind("HTTP/1.1 100", 0),
                  0u)
            << method;
        // A small body is read and answered as the whole request decides.
        EXPECT_EQ(Exchange(m_port, PostHead(method, 1000, true, sessionOf(1, 2))).rfind("HTTP/1.1 100", 0), 0u)
            << method;
    }
    // A session that may only set its password sends the other methods only a
    // small body, and is told why a larger one is refused.
    const std::string changeOnly = m_server->sessions().open({1, 1, true});
    for (const char *method : {"AA_PostFile", "AA_GetPackData"}) {
        const std::string refused = Exchange(m_port, PostHead(method, size_t(1) << 20, true, changeOnly));
        EXPECT_EQ(bodyMsg(refused), server::PasswordChangeOnly::refusal()) << method;
        EXPECT_EQ(Exchange(m_port, PostHead(method, 1000, true, changeOnly)).rfind("HTTP/1.1 100", 0), 0u) << method;
    }
}

TEST_F(ServerLimits, AnObjectWithMoreKeysThanAnyRequestIsRefusedBeforeItIsBuilt)
{
    auto manyKeys = [](size_t keys) {
        std::string body = "{" + head();
        for (size_t i = 0; i < keys; ++i)
            body += ",\"k" + std::to_string(i) + "\":0";
        return body + "}";
    };
    // 200,000 keys took most of a minute to build; refused, it costs one pass.
    EXPECT_EQ(msg("AA_GetPackData", manyKeys(200000)), "请求格式错误！");
    EXPECT_EQ(msg("AA_GetPackData", manyKeys(10001)), "请求格式错误！");
    // Up to the limit the request is read (and then judged by its method).
    EXPECT_NE(msg("AA_GetPackData", manyKeys(9990)), "请求格式错误！");
    // The same for an object inside an array, and for deep nesting.
    std::string inner = "{" + head() + ",\"list\":[{";
    for (int i = 0; i < 10001; ++i)
        inner += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":0";
    EXPECT_EQ(msg("AA_GetPackData", inner + "}]}"), "请求格式错误！");
    const std::string deep = "{" + head() + ",\"d\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_EQ(msg("AA_GetPackData", deep), "请求格式错误！");
}

class SlowPeers : public ServerLimits
{
protected:
    void SetUp() override
    {
        // Idle connections cost the in-process server a descriptor each.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 8192 && files.rlim_max > files.rlim_cur) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
            setrlimit(RLIMIT_NOFILE, &files);
        }
        m_options.requestDeadline = std::chrono::seconds(4);
        ServerLimits::SetUp();
    }
};

TEST_F(SlowPeers, AThousandSlowSendersAndFiveHundredIdleConnectionsDoNotHoldUpARequest)
{
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < 1000; ++i) {
        slow.push_back(std::make_unique<RawConnection>(m_port));
        ASSERT_TRUE(slow.back()->connected());
        // A request head that never ends: one byte now and then.
        slow.back()->send("P");
    }
    for (int i = 0; i < 500; ++i) {
        idle.push_back(std::make_unique<RawConnection>(m_port));
        ASSERT_TRUE(idle.back()->connected());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto &c : slow)
        c->send("O");
    // A normal request is answered while every slow sender is still inside
    // its deadline and every idle connection is still open.
    EXPECT_EQ(post("AA_GetPackData", PackBody(""))["datacount"], 36);
    int stillWaiting = 0;
    for (auto &c : slow)
        stillWaiting += c->waiting() ? 1 : 0;
    EXPECT_EQ(stillWaiting, 1000);
    // A slow sender is let go once its request's deadline has passed.
    EXPECT_TRUE(slow.front()->closedByServer(std::chrono::seconds(30)));
}

TEST_F(ServerLimits, AConnectionServesManyRequestsOneAfterAnother)
{
    RawConnection c(m_port);
    ASSERT_TRUE(c.connected());
    const std::string body = PackBody("");
    const std::string token = sessionFor(body);
    for (int i = 0; i < 20; ++i) {
        const std::string reply = c.exchange(PostHead("AA_GetPackData", body.size(), false, token) + body);
        ASSERT_EQ(bodyMsg(reply), "") << "request " << i << ": " << reply.substr(0, 200);
        // The connection also serves after it has been idle.
        if (i % 5 == 4)
            std::this_thread::sleep_for(kIdlePause);
    }
}

TEST_F(ServerLimits, AFloodOfWrongLogInsHoldsUpNeitherAReaderNorTheAdministratorAtAnotherAddress)
{
    auto login = [](const std::string &pwd) {
        return Ascii(R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":1,"oldopid":1,)"
                     R"("newopid":1,"pwd":")" + pwd + R"(","loginclt":"","loginmachine":""})");
    };
    const std::string wrong = login("wrong");
    std::atomic<bool> over{false};
    std::atomic<int> attempts{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 48; ++t)
        flood.emplace_back([&] {
            while (!over) {
                Exchange(m_port, PostHead("XT_LoginUser", wrong.size(), false) + wrong);
                ++attempts;
            }
        });
    // The flood is well under way, and the administrator inside his delay at its address.
    while (attempts < 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string body = PackBody("");
    const std::string reader = Exchange(m_port, PostHead("AA_GetPackData", body.size(), false, sessionFor(body)) + body);
    EXPECT_EQ(bodyMsg(reader), "");
    const std::string right = login("admin123");
    RawConnection elsewhere(m_port, "127.0.0.2");
    ASSERT_TRUE(elsewhere.connected());
    const std::string admin = elsewhere.exchange(PostHead("XT_LoginUser", right.size(), false) + right);
    const int answeredAt = attempts;
    EXPECT_EQ(bodyMsg(admin), "");
    EXPECT_NE(admin.find("sessiontoken"), std::string::npos) << admin.substr(0, 300);
    // At the flood's own address the right password is refused at once.
    const std::string same = Exchange(m_port, PostHead("XT_LoginUser", right.size(), false) + right);
    EXPECT_EQ(bodyMsg(same).rfind("密码错误次数过多", 0), 0u) << bodyMsg(same);
    // Both were answered while the flood went on.
    while (attempts < answeredAt + 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    over = true;
    for (auto &t : flood)
        t.join();
}

TEST_F(ServerLimits, ASecondServerOnTheSamePortOrFolderIsRefused)
{
    // Same port, other folder.
    testsupport::TempDir other;
    server::ServerOptions onPort = m_options;
    onPort.dataFolder = other.path().toStdString() + "/data";
    onPort.port = m_port;
    server::ReceiptServer second(onPort);
    EXPECT_EQ(second.bind(), -1);
    // Same folder, other port.
    server::ServerOptions onFolder = m_options;
    onFolder.port = 0;
    server::ReceiptServer third(onFolder);
    try {
        third.open();
        ADD_FAILURE() << "a second server opened the folder";
    } catch (const std::exception &e) {
        EXPECT_EQ(std::string(e.what()), "数据文件夹 " + m_options.dataFolder + " 正由另一个 receipt-server 使用！");
    }
    // The first goes on serving its own clients alone.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(post("AA_GetPackData", PackBody(""))["datacount"], 36);
    // Once it has ended, the folder is free again.
    m_server.reset();
    server::ReceiptServer after(onFolder);
    EXPECT_NO_THROW(after.open());
}

} // namespace
} // namespace servertest
