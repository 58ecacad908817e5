// The HTTP layer under peers that send in unusual ways: lengths that
// disagree, bodies that stop half-way or come slowly, and many large uploads
// at once from one session.

#include "ServerFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {
namespace {

// One loopback connection driven byte by byte.
class TransportPeer
{
public:
    explicit TransportPeer(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TransportPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TransportPeer(const TransportPeer &) = delete;
    TransportPeer &operator=(const TransportPeer &) = delete;

    bool connected() const { return m_fd >= 0; }
    // Sends all of it (blocking); false when the server stopped taking bytes.
    bool send(const std::string &bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Everything the server sends until it closes the connection, or until
    // nothing has come for the guard (a generous bound, not a timing).
    std::string readToEnd(std::chrono::seconds guard = std::chrono::seconds(60))
    {
        std::string out;
        char buf[16384];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(guard).count())) <= 0)
                return out + "<still open>";
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int m_fd = -1;
};

std::string TransportHead(const std::string &method, const std::string &lengthHeaders, const std::string &token = {})
{
    return "POST /QVXSrv/8.2/TServerMethods1/" + method + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/json\r\nConnection: close\r\n" + lengthHeaders +
           (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + "\r\n";
}

std::string LengthHeader(size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

int TransportStatusOf(const std::string &reply)
{
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

// The msg of a reply's envelope, or why there is none.
std::string TransportMsgOf(const std::string &reply)
{
    const size_t at = reply.find("\r\n\r\n");
    if (at == std::string::npos)
        return "<no reply: " + reply.substr(0, 80) + ">";
    const Json r = Json::parse(reply.substr(at + 4), nullptr, false);
    if (r.is_discarded() || !r.contains("result"))
        return "<not the envelope>";
    return r["result"][0].value("msg", std::string("<no msg>"));
}

class HttpTransport : public ServerFixture
{
protected:
    void SetUp() override
    {
        // Short, so that a silent peer is let go within the test.
        m_options.requestDeadline = std::chrono::seconds(2);
        ServerFixture::SetUp();
    }

    std::string readBody() const
    {
        return "{" + head() +
               R"(,"flag":1,"tablename":"aa_company a","fldname":"*","sort":"companyid","curpage":1,"condition":"1=1"})";
    }
};

TEST_F(HttpTransport, LengthsThatDisagreeAreRefusedBeforeTheBodyIsRead)
{
    // A write that would show if its body were taken.
    const std::string insert = Ascii(
        "{" + head() +
        R"(,"tbname":"aa_unit","fldname":"name","fldcontent":"'分帧'","condition":"1=0","repeat":"x","tbid":"unitid","billflag":0,"billid":0,"referbillid":0})");
    const std::string token = sessionOf(1, 1);
    struct Case
    {
        const char *what;
        std::string lengths;
        int status;
    };
    const Case cases[] = {
        {"two lengths, the body's first", LengthHeader(insert.size()) + LengthHeader(5), 400},
        {"two lengths, the body's last", LengthHeader(5) + LengthHeader(insert.size()), 400},
        {"one length said twice", LengthHeader(insert.size()) + LengthHeader(insert.size()), 200},
    };
    for (const Case &c : cases) {
        const std::string before = scalar("SELECT count(*) FROM aa_unit WHERE name = '分帧'");
        TransportPeer peer(m_port);
        ASSERT_TRUE(peer.connected());
        peer.send(TransportHead("AA_Insert1", c.lengths, token) + insert);
        const std::string reply = peer.readToEnd();
        EXPECT_EQ(TransportStatusOf(reply), c.status) << c.what << ": " << reply.substr(0, 200);
        const std::string after = scalar("SELECT count(*) FROM aa_unit WHERE name = '分帧'");
        if (c.status == 400) {
            EXPECT_EQ(TransportMsgOf(reply), "请求格式错误！") << c.what;
            EXPECT_EQ(after, before) << c.what;
            // Whatever followed the head is never taken as a next request.
            EXPECT_EQ(reply.find("HTTP/1.1", 9), std::string::npos) << c.what << ": " << reply;
        } else {
            EXPECT_EQ(TransportMsgOf(reply), "") << c.what;
            EXPECT_EQ(std::stoi(after), std::stoi(before) + 1) << c.what;
        }
    }
}

TEST_F(HttpTransport, ABodyWhosePeerFallsSilentIsAnsweredWhyAndLogged)
{
    const std::string body = readBody();
    TransportPeer peer(m_port);
    ASSERT_TRUE(peer.connected());
    testing::internal::CaptureStderr();
    peer.send(TransportHead("AA_GetPackData", LengthHeader(body.size()), sessionOf(1, 1)) + body.substr(0, 20));
    const std::string reply = peer.readToEnd();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TransportStatusOf(reply), 408) << reply.substr(0, 200);
    EXPECT_EQ(TransportMsgOf(reply), "接收请求超时：2秒内没有收到数据，连接已关闭，请重试！");
    // The reply is whole and the connection is closed after it.
    EXPECT_EQ(reply.find("<still open>"), std::string::npos);
    EXPECT_NE(log.find("AA_GetPackData：接收请求超时，连接已关闭"), std::string::npos) << log;
    EXPECT_NE(log.find("已收到20/" + std::to_string(body.size()) + "字节"), std::string::npos) << log;
    // The server goes on serving.
    EXPECT_EQ(post("AA_GetPackData", body)["datacount"], 36);
}

// Forty uploads of 4 MB bodies at once from one session, while another
// request's body comes a few bytes at a time for three times the deadline:
// every upload is stored and answered, and the slow body is answered as any
// other, since its peer never stopped sending.
TEST_F(HttpTransport, ParallelUploadsAndASlowSenderFromOneSessionAreAllAnswered)
{
    const std::string token = sessionOf(1, 1);
    constexpr int kUploads = 40;
    const size_t fileText = size_t(4) << 20; // Base64 "AAAA..." decodes to zero bytes
    const std::string fill(fileText, 'A');
    std::atomic<int> stored{0};
    std::vector<std::string> failures(kUploads);
    std::vector<std::thread> uploads;
    for (int i = 0; i < kUploads; ++i) {
        uploads.emplace_back([&, i] {
            char name[64];
            std::snprintf(name, sizeof name, "{A77AC0DE-0000-4000-8000-%012d}.bin", i);
            const std::string start =
                "{" + head() + R"(,"editflag":0,"fileflag":0,"filename":")" + name +
                R"(","fldname":"opid,referbilltype,refermasterid,referdetailid,filename,showflag","fldcontent":"1,0,1,1,')" +
                name + R"(',0","tbid":0,"filedata":")";
            const std::string end = R"("})";
            TransportPeer peer(m_port);
            if (!peer.connected()) {
                failures[i] = "no connection";
                return;
            }
            const bool sent = peer.send(TransportHead("AA_PostFile", LengthHeader(start.size() + fill.size() + end.size()), token) +
                                        start) &&
                              peer.send(fill) && peer.send(end);
            const std::string reply = peer.readToEnd();
            if (sent && TransportStatusOf(reply) == 200 && TransportMsgOf(reply).empty())
                ++stored;
            else
                failures[i] = (sent ? "" : "sending stopped; ") + reply.substr(0, 300);
        });
    }
    std::string slowReply;
    std::thread slow([&] {
        const std::string body = readBody();
        TransportPeer peer(m_port);
        if (!peer.connected())
            return;
        peer.send(TransportHead("AA_GetPackData", LengthHeader(body.size()), token));
        const size_t pieces = 24;
        const size_t step = (body.size() + pieces - 1) / pieces;
        for (size_t at = 0; at < body.size(); at += step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (!peer.send(body.substr(at, step)))
                break;
        }
        slowReply = peer.readToEnd();
    });
    for (auto &t : uploads)
        t.join();
    slow.join();
    EXPECT_EQ(stored, kUploads);
    for (int i = 0; i < kUploads; ++i)
        EXPECT_EQ(failures[i], "") << "upload " << i;
    EXPECT_EQ(TransportStatusOf(slowReply), 200) << slowReply.substr(0, 300);
    EXPECT_EQ(resultOf(slowReply.substr(std::min(slowReply.size(), slowReply.find("\r\n\r\n") + 4)))["datacount"], 36);
    EXPECT_EQ(scalar("SELECT count(*) FROM aa_picfile WHERE filename LIKE '{A77AC0DE-%'"), std::to_string(kUploads));
}

} // namespace
} // namespace servertest
