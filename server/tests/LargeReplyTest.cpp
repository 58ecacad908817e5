// Replies larger than what the server keeps in memory: they go to a private
// file as they are written, arrive whole, and the file goes with the reply.

#include "ServerFixture.h"
#include "ServerProcess.h"

#include "Database.h"
#include "BlockText.h"
#include "Payload.h"

#include "core/MemTable.h"
#include "core/ServerRequest.h"

#include "support/TempDir.h"

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servertest {
namespace {

namespace fs = std::filesystem;

// The descriptors of this process open on files in `folder`, and the modes of
// those files.
std::vector<mode_t> OpenSpoolFiles(const std::string &folder)
{
    std::vector<mode_t> modes;
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (linkError || target.string().rfind(prefix, 0) != 0)
            continue;
        struct stat st{};
        if (::stat(entry.path().c_str(), &st) == 0)
            modes.push_back(st.st_mode & 0777);
    }
    return modes;
}

// Every customer of account set 1 gets a remark of `length` characters, and
// `extra` customers more are added, so that a full read is a large reply.
void GrowCustomers(const std::string &dataFolder, int extra, int length)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((dataFolder + "/account1.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(extra) +
        ") INSERT INTO aa_company (tablecode, name, namecode, useflag) "
        "SELECT printf('KX%06d', i), '大客户' || i, 'DKH' || i, 0 FROM n; "
        "UPDATE aa_company SET remark = companyid || '-' || replace(hex(zeroblob(" + std::to_string(length / 2) +
        ")), '00', '备注');";
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string FullRead(const std::string &fields)
{
    Json body = Json::object();
    body["loginflag"] = "0";
    body["accountid"] = 1;
    body["opid"] = 1;
    body["flag"] = 0;
    body["tablename"] = "aa_company a";
    body["fldname"] = fields;
    body["sort"] = "companyid asc";
    body["curpage"] = 1;
    body["condition"] = "1=1";
    return body.dump(-1, ' ', true);
}

class LargeReply : public ServerFixture
{
protected:
    void SetUp() override
    {
        // A small threshold, so that a reply of a few megabytes goes to its file.
        m_options.spoolThreshold = size_t(1) << 20;
        ServerFixture::SetUp();
        GrowCustomers(m_options.dataFolder, 200, 8000);
    }
    std::string spoolFolder() const { return m_options.spoolFolder(); }
};

// The reply out of its file is the same text as the data set written whole in
// memory by core's writer: across the point where it left memory and the
// blocks written out after it.
TEST_F(LargeReply, ASpooledReplyIsTheSameTextAsOneWrittenInMemory)
{
    struct Case
    {
        const char *what;
        const char *fields;
        const char *select;
    };
    const Case cases[] = {
        {"declared columns (the fast writer)", "companyid,tablecode,remark",
         "SELECT companyid,tablecode,remark FROM aa_company a WHERE 1=1 ORDER BY companyid asc"},
        {"a computed column (its type from its values)", "companyid,replace(remark,'x','y') as r",
         "SELECT companyid,replace(remark,'x','y') as r FROM aa_company a WHERE 1=1 ORDER BY companyid asc"},
    };
    server::Database db(m_options.dataFolder);
    db.open(false);
    server::Connection c = db.account(1);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        server::Statement s = c.prepare(k.select);
        int rows = 0;
        const std::string whole = server::Payload::fromStatementByCoreWriter(s, &rows);
        ASSERT_GT(whole.size(), 4 * m_options.spoolThreshold);
        const std::string reply = postRaw("AA_GetPackData", FullRead(k.fields));
        EXPECT_TRUE(reply == R"({"result":[{"msg":"","datacontent":")" + whole + R"(","datapage":1,"datacount":)" +
                                 std::to_string(rows) + "}]}")
            << reply.substr(0, 200);
        EXPECT_TRUE(OpenSpoolFiles(spoolFolder()).empty());
    }
    // The folder is the server user's alone, and no file in it has a name.
    struct stat st{};
    ASSERT_EQ(::stat(spoolFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(spoolFolder()));
}

// A client that reads nothing of its reply: the file is there, private, while
// the reply waits to be sent, and goes when the server stops.
TEST_F(LargeReply, TheFileLivesWhileItsReplyIsSentAndGoesWhenTheServerStops)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A small receive buffer, so that the reply stays with the server.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const std::string body = FullRead("companyid,tablecode,remark");
    const std::string request = "POST /QVXSrv/8.2/TServerMethods1/AA_GetPackData/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nAuthorization: Bearer " + sessionFor(body) +
                                "\r\n\r\n" + body;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The head of the reply has come: the reply is written (a generous guard,
    // not a timing).
    char head[512];
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 30000), 0);
    ASSERT_GT(::recv(fd, head, sizeof head, 0), 0);
    EXPECT_EQ(std::string(head, 12), "HTTP/1.1 200");
    std::vector<mode_t> open = OpenSpoolFiles(spoolFolder());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front(), 0600u);
    EXPECT_TRUE(fs::is_empty(spoolFolder()));

    m_server->stop();
    EXPECT_TRUE(OpenSpoolFiles(spoolFolder()).empty());
    ::close(fd);
}

// A read that fails after its reply went to a file leaves no file behind.
class LargeReplyWithLimit : public LargeReply
{
protected:
    void SetUp() override
    {
        m_options.replyLimit = size_t(3) << 20;
        LargeReply::SetUp();
    }
};

TEST_F(LargeReplyWithLimit, AReadRefusedAfterItsReplyLeftMemoryLeavesNoFile)
{
    EXPECT_EQ(msg("AA_GetPackData", FullRead("companyid,tablecode,remark")),
              "返回的数据超过了允许的大小（3 MB），已被中止！请缩小查询范围。");
    EXPECT_TRUE(OpenSpoolFiles(spoolFolder()).empty());
    // A smaller read of the same table is answered as ever.
    EXPECT_EQ(msg("AA_GetPackData", FullRead("companyid,tablecode")), "");
}

// --- The real program --------------------------------------------------------

// The rows of a reply, or -1 when it is not a whole data set whose last row
// holds its remark.
int WholeRows(const std::string &reply, int remarkLength)
{
    const core::ServerReply parsed =
        core::ParseReplyEnvelope(QByteArray::fromRawData(reply.data(), qsizetype(reply.size())));
    core::MemTable table;
    if (!parsed.Ok || parsed.Result.text("msg") != QString() ||
        !core::LoadTableFromReplyKey(table, parsed.Result, "datacontent"))
        return -1;
    const int last = table.rowCount() - 1;
    const QString remark = table.value(last, table.fieldIndex(u"remark")).toString();
    if (remark.size() < remarkLength ||
        !remark.startsWith(table.value(last, table.fieldIndex(u"companyid")).toString() + '-'))
        return -1;
    return table.rowCount();
}

// Over the stock threshold: replies of about 157 MB arrive whole, one alone
// and four at once, and the program's peak memory stays under the bound the
// server states: one reply keeps its threshold in memory and then one block;
// replies together keep kHeldLimit, and freed blocks kept for reuse at most
// kKeptBlocks.
#if defined(__SANITIZE_ADDRESS__)
// A sanitizer build's program keeps shadow memory for every byte it touches and
// holds freed blocks back for a while: its peak says nothing of the server's
// own bound, so there only the replies are checked.
constexpr bool kBoundsMemory = false;
#else
constexpr bool kBoundsMemory = true;
#endif

TEST(LargeReplyProgram, RepliesAboveTheThresholdArriveWholeInBoundedMemory)
{
    testsupport::TempDir dir;
    const std::string folder = dir.filePath(QStringLiteral("d")).toStdString();
    {
        server::Database db(folder);
        db.open(true);
    }
    constexpr int kExtra = 2400;
    constexpr int kRemark = 16000; // 64 KB of Base64 a row
    GrowCustomers(folder, kExtra, kRemark);
    ServerProcess program({"--data", folder, "--port", "0"});
    const int port = program.port();
    ASSERT_GT(port, 0);
    httplib::Client login("127.0.0.1", port);
    auto res = login.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/",
                          R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":1,"oldopid":1,"newopid":1,"pwd":"admin123","loginclt":"","loginmachine":""})",
                          "application/json;UTF-8;");
    ASSERT_TRUE(res);
    const std::string token = Json::parse(res->body)["result"][0].value("sessiontoken", std::string());
    ASSERT_FALSE(token.empty()) << res->body;
    auto read = [&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120, 0);
        auto reply = client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", {{"Authorization", "Bearer " + token}},
                                 FullRead("companyid,tablecode,remark"), "application/json;UTF-8;");
        return reply && reply->status == 200 ? reply->body : std::string();
    };
    const size_t threshold = server::ServerOptions().spoolThreshold;
    constexpr long long kMb = 1024; // in KB

    ASSERT_TRUE(program.resetPeak());
    long long before = program.memoryKb("VmRSS:");
    ASSERT_GT(before, 0);
    const std::string first = read();
    EXPECT_GT(first.size(), 2 * threshold);
    EXPECT_EQ(WholeRows(first, kRemark), kExtra + 36);
    long long peak = program.memoryKb("VmHWM:");
    if (kBoundsMemory) {
        EXPECT_LT(peak - before, static_cast<long long>((threshold + 2 * server::BlockText::kBlock) >> 10) + 12 * kMb)
            << "KB before " << before << ", peak " << peak;
    }

    constexpr int kClients = 4;
    ASSERT_TRUE(program.resetPeak());
    before = program.memoryKb("VmRSS:");
    std::vector<std::string> replies(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { replies[static_cast<size_t>(i)] = read(); });
    for (std::thread &t : clients)
        t.join();
    for (const std::string &reply : replies)
        EXPECT_TRUE(reply == first) << reply.size() << " bytes";
    peak = program.memoryKb("VmHWM:");
    const size_t bound = server::BlockText::kHeldLimit + server::BlockText::kKeptBlocks * server::BlockText::kBlock +
                         kClients * (server::BlockText::kBlock + (size_t(1) << 20));
    if (kBoundsMemory) {
        EXPECT_LT(peak - before, static_cast<long long>(bound >> 10) + 12 * kMb)
            << "KB before " << before << ", peak " << peak;
    }
    EXPECT_TRUE(fs::is_empty(folder + "/spool"));
}

} // namespace
} // namespace servertest
