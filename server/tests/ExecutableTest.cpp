// The real program, started as the run script starts it, and several clients at once.

#include "ServerFixture.h"
#include "ServerProcess.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include <csignal>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {
namespace {

// Starts the server program as a child process on a temporary data folder and checks it from
// outside: its printed output, exit status, HTTP replies, files and memory. A test usually waits
// for the start-up line, takes the port from it, logs in, and sends the returned session token
// with later requests. The tests that send SIGTERM reap the child themselves with waitpid and then
// tell the ServerProcess object so. Large bodies go through a raw socket, because the test must
// control when head and body leave. The last test uses the shared fixture's server instead and
// judges it by its database.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose an unused port during bind; getsockname then writes the
    // chosen one back into addr.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // getsockname reads this as the room available in addr, so it must hold the size before the
    // call.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    // The port is kept in network byte order, so it has to be turned round before use as a plain
    // number.
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

TEST(Executable, StartsWithTheDemoCompanyInANewFolder)
{
    testsupport::TempDir dir;
    const int port = FreePort();
    ServerProcess child({"--data", dir.filePath(QStringLiteral("demo")).toStdString(), "--demo", "--port",
                 std::to_string(port)});
    // Stops the test here when no child was started, since there would be no output to wait for.
    ASSERT_GT(child.pid(), 0);
    // The program prints its demo log-ins and then serves.
    const std::string output = child.readUntil("receipt-server");
    // The text read up to the program's name must already hold the demo password, which the log-in
    // below sends.
    ASSERT_NE(output.find("admin123"), std::string::npos) << output;

    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    auto res = client.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/",
                           R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":1,"oldopid":1,"newopid":1,"pwd":"admin123","loginclt":"","loginmachine":""})",
                           "application/json;UTF-8;");
    ASSERT_TRUE(res);
    // A search in the raw text, so it also fixes the form of the reply: the code is the string
    // "0", with no space after the colon.
    EXPECT_NE(res->body.find(R"("myresult":"0")"), std::string::npos) << res->body;
    // The log-in's token opens the data; without it nothing is read.
    const Json login = Json::parse(res->body)["result"][0];
    // login is const, and the JSON library does not allow a const lookup of a missing key, so the
    // key is checked before the token is read below.
    ASSERT_TRUE(login.contains("sessiontoken")) << res->body;
    // The same body is sent twice and the Authorization header is the one difference, so a change
    // in the answer can come from nothing else.
    const std::string read = R"({"loginflag":"0","accountid":1,"opid":1,"flag":0,"tablename":"aa_unit a","fldname":"*","sort":"","curpage":1,"condition":""})";
    auto refused = client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", read, "application/json;UTF-8;");
    // The refusal must be an HTTP reply and not a dropped connection; the next check then looks
    // for leaked data in it.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->body.find("datacontent"), std::string::npos) << refused->body;
    auto answered = client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/",
                                {{"Authorization", "Bearer " + login["sessiontoken"].get<std::string>()}}, read,
                                "application/json;UTF-8;");
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->body.find("datacontent"), std::string::npos) << answered->body;
}

TEST(Executable, RefusesARemoteAddressWithoutTheExplicitOption)
{
    testsupport::TempDir dir;
    ServerProcess child({"--data", dir.filePath(QStringLiteral("d")).toStdString(), "--listen", "0.0.0.0"});
    const std::string output = child.readUntil("\n");
    // Status 2 marks a start refused for its options; a taken port or folder gives 1 in a later
    // test.
    EXPECT_EQ(child.wait(), 2);
    EXPECT_NE(output.find("--allow-remote"), std::string::npos) << output;
    // The refusal must come before the data folder is made, so a mistyped command leaves nothing
    // on the disk.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("d"))).exists());
}

// The port the program says it serves on, from its start-up line.
std::string LoginBody()
{
    // The flood test finds "admin123" in this text and replaces it, so the password must stay
    // spelled out here.
    return R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":1,"oldopid":1,"newopid":1,"pwd":"admin123","loginclt":"","loginmachine":""})";
}

TEST(Executable, PortZeroServesOnAFreePortAndPrintsIt)
{
    testsupport::TempDir dir;
    // With port 0 the program picks the port itself, so the test can learn it only from the
    // output.
    ServerProcess child({"--data", dir.filePath(QStringLiteral("d")).toStdString(), "--demo", "--port", "0"});
    const int port = ServerProcess::PrintedPort(child.readUntil(" 上服务"));
    // Without a usable port in the output, the requests below would have nowhere to go.
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/", LoginBody(), "application/json;UTF-8;");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(R"("myresult":"0")"), std::string::npos) << res->body;
}

TEST(Executable, ASecondServerOnATakenPortOrFolderEndsWithStatusOne)
{
    testsupport::TempDir dir;
    // Kept in a variable because a later process is given the very same folder to provoke the
    // second conflict.
    const std::string folder = dir.filePath(QStringLiteral("first")).toStdString();
    ServerProcess first({"--data", folder, "--demo", "--port", "0"});
    const int port = ServerProcess::PrintedPort(first.readUntil(" 上服务"));
    ASSERT_GT(port, 0);

    // A new folder on the taken port: refused before anything is made, so the
    // first administrator's password of that folder is not lost on the way.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    // This folder is new, so the port is the one thing the two processes can clash over.
    ServerProcess onPort({"--data", fresh.toStdString(), "--port", std::to_string(port)});
    const std::string portOutput = onPort.readUntil("\n");
    EXPECT_EQ(onPort.wait(), 1);
    EXPECT_NE(portOutput.find("无法监听"), std::string::npos) << portOutput;
    EXPECT_EQ(portOutput.find("初始密码"), std::string::npos) << portOutput;
    // Besides the silent output, the missing database shows that the refused start had not begun
    // to set the folder up.
    EXPECT_FALSE(QFile::exists(fresh + QStringLiteral("/system.db")));
    // Started again on a free port, that folder prints its password.
    {
        // The same folder without --demo: the password must appear now, which proves that the
        // failed start did not use up this first-time step.
        ServerProcess again({"--data", fresh.toStdString(), "--port", "0"});
        EXPECT_NE(again.readUntil(" 上服务").find("初始密码"), std::string::npos);
    }

    // The taken folder on a free port.
    ServerProcess onFolder({"--data", folder, "--port", "0"});
    // Here the port is free and the folder is taken, so the message must be the one about the
    // folder.
    const std::string folderOutput = onFolder.readUntil("\n");
    EXPECT_EQ(onFolder.wait(), 1);
    EXPECT_NE(folderOutput.find("正由另一个 receipt-server 使用"), std::string::npos) << folderOutput;

    // The first one still answers every request itself.
    httplib::Client client("127.0.0.1", port);
    // One answer would prove little: if two processes could listen on the same port, the kernel
    // might hand a connection to either. The client opens a new connection for each request by
    // default, so six log-ins give six chances to reach the wrong one.
    for (int i = 0; i < 6; ++i) {
        auto res = client.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/", LoginBody(), "application/json;UTF-8;");
        ASSERT_TRUE(res);
        EXPECT_NE(res->body.find(R"("myresult":"0")"), std::string::npos) << res->body;
    }
}

TEST(Executable, SigtermDuringAFloodOfWrongLogInsEndsTheProcess)
{
    testsupport::TempDir dir;
    ServerProcess child({"--data", dir.filePath(QStringLiteral("d")).toStdString(), "--demo", "--port", "0"});
    const int port = ServerProcess::PrintedPort(child.readUntil(" 上服务"));
    ASSERT_GT(port, 0);
    std::string wrong = LoginBody();
    // 8 is the length of "admin123". The JSON around it stays valid, so the server sees a
    // well-formed log-in with a wrong password.
    wrong.replace(wrong.find("admin123"), 8, "wrong");
    // Both are shared between the main thread and the flood, hence atomic: over tells the threads
    // to stop, attempts counts answered log-ins.
    std::atomic<bool> over{false};
    std::atomic<int> attempts{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 64; ++t)
        flood.emplace_back([&, port] {
            while (!over) {
                // A new client for each attempt, so the server has to deal with a stream of new
                // connections and not with 64 lasting ones.
                httplib::Client c("127.0.0.1", port);
                // With many log-ins waiting their turn a reply may be slow; a short timeout would
                // end the thread and thin out the flood.
                c.set_read_timeout(60, 0);
                // The result is false when no reply came at all. A refused log-in is still a reply
                // and keeps the thread going.
                if (!c.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/", wrong, "application/json"))
                    break;
                ++attempts;
            }
        });
    // 200 answers from 64 threads are about three each, so the signal arrives while the flood is
    // well under way.
    while (attempts < 200)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child.pid(), SIGTERM);
    // The program ends by itself while the flood goes on (a generous guard,
    // not a timing).
    int status = -1;
    // At most 400 rounds of 25 ms, about 10 seconds. WNOHANG returns 0 while the child runs and
    // leaves status alone; the round that returns the pid has also reaped the child.
    for (int i = 0; i < 400; ++i) {
        if (::waitpid(child.pid(), &status, WNOHANG) == child.pid())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Set only after the wait, so that the log-ins keep coming during the whole shutdown.
    over = true;
    for (auto &t : flood)
        t.join();
    // True only for a normal exit. If the child never ended, status is still -1, whose low seven
    // bits are not zero, so that case fails here as well.
    ASSERT_TRUE(WIFEXITED(status)) << "still running or killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // waitpid above has already reaped the child and its pid may be given to another process, so
    // the object must know that it is gone.
    child.markEnded();
}

TEST(Executable, SigtermUnderLoadEndsSoonWithEveryTransactionWholeOrAbsent)
{
    testsupport::TempDir dir;
    const std::string folder = dir.filePath(QStringLiteral("d")).toStdString();
    ServerProcess child({"--data", folder, "--demo", "--port", "0", "--read-million-steps", "100000", "--write-million-steps", "100000"});
    const int port = ServerProcess::PrintedPort(child.readUntil(" 上服务"));
    ASSERT_GT(port, 0);
    // Ends in a comma on purpose: each body below adds its remaining fields and the closing brace.
    const std::string head = R"({"loginflag":"0","accountid":1,"opid":1,)";
    // The sub-select joins a table six times with no join condition, so the work grows with the
    // sixth power of its rows: 10 companies would mean 1,000,000 combinations to count.
    const std::string runaway =
        head + R"("flag":1,"tablename":"aa_company a","fldname":"*","sort":"companyid","curpage":1,"condition":"1=1 and (select count(*) from aa_company x1, aa_company x2, aa_company x3, aa_company x4, aa_company x5, aa_company x6) > 0"})";
    // The administrator's session, as his client would hold it.
    httplib::Headers auth;
    {
        httplib::Client login("127.0.0.1", port);
        auto res = login.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/", LoginBody(), "application/json;UTF-8;");
        ASSERT_TRUE(res);
        // With exceptions switched off, bad text gives a discarded value that is not an object, so
        // the next line fails with the body in its message and nothing is thrown.
        const Json reply = Json::parse(res->body, nullptr, false);
        ASSERT_TRUE(reply.is_object() && reply["result"][0].contains("sessiontoken")) << res->body;
        auth.emplace("Authorization", "Bearer " + reply["result"][0]["sessiontoken"].get<std::string>());
    }
    std::atomic<bool> over{false};
    // Counts receipts the server has confirmed, which is the number the database must at least
    // hold afterwards.
    std::atomic<int> written{0};
    std::vector<std::thread> clients;
    // Each round starts one reader and one writer, so eight clients are at work when the signal
    // comes.
    for (int t = 0; t < 4; ++t) {
        // Runaway reads, and receipts saved one after another.
        clients.emplace_back([&, port] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            // An error reply still counts as true and the loop goes on; a lost connection ends it,
            // which is how these threads leave once the server has gone.
            while (!over && c.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", auth, runaway, "application/json")) {
            }
        });
        clients.emplace_back([&, port, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            for (int i = 0; !over; ++i) {
                // Thread 2 in its round 5 saves under the name '停止2-5'. The common start of the
                // names lets the checks pick out these receipts, and each one brings exactly two
                // detail lines.
                const std::string body = Ascii(head + R"~("modalflag":"1","billflag":"0","updateflag":"1","tbid":0,"masterpk":"saleid","masterfldname":"billsource,billdate,op_name,billtype,kh_name,totalqty,totalamt","masterfldcontent":"0,'2023-09-01','管理员',0,'停止)~" +
                                               std::to_string(t) + "-" + std::to_string(i) + R"~(',2,10","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":2,"insertdata0":["goodsid,name,qty,price,amt","1,'a',1,5,5","saledetailid=0","","saledetailid"],"insertdata1":["goodsid,name,qty,price,amt","2,'b',1,5,5","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0})~");
                auto res = c.Post("/QVXSrv/8.2/TServerMethods1/AA_EditBill/", auth, body, "application/json");
                // With no reply it is unknown whether the receipt was saved, so it is left out of
                // the count.
                if (!res)
                    break;
                // An empty msg is the sign of success; an error reply is not counted and the loop
                // tries the next receipt.
                if (res->body.find(R"("msg":"")") != std::string::npos)
                    ++written;
            }
        });
    }
    // Waits for eight confirmed receipts, so that the checks on the database have something to
    // look at.
    while (written < 8)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child.pid(), SIGTERM);
    // A generous guard: the program must end by itself, not be killed.
    int status = -1;
    // At most 200 rounds of 50 ms, about 10 seconds, for a process that may be inside a long read
    // and several writes.
    for (int i = 0; i < 200; ++i) {
        const pid_t done = ::waitpid(child.pid(), &status, WNOHANG);
        if (done == child.pid())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    over = true;
    // The writers must be finished before written is compared below, as a late reply could still
    // raise it.
    for (auto &c : clients)
        c.join();
    ASSERT_TRUE(WIFEXITED(status)) << "still running or killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    child.markEnded();

    // Every saved receipt has both its lines; nothing half-written.
    sqlite3 *db = nullptr;
    // Opened after the process has ended, so the test sees what a shutdown leaves on the disk, not
    // a state in the middle of it.
    ASSERT_EQ(sqlite3_open((folder + "/account1.db").c_str(), &db), SQLITE_OK);
    // Gives the first column of the first row as text, or an empty text when there is no row. The
    // text belongs to the statement, so it is copied before finalize. The column must not be NULL,
    // which holds for the counts and the integrity check asked here.
    auto scalar = [db](const char *sql) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::string out = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(s, 0)) : "";
        sqlite3_finalize(s);
        return out;
    };
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
    // At least, not equal: a receipt may be committed and its reply lost in the shutdown. With 12
    // confirmed and one such receipt the table holds 13.
    EXPECT_GE(std::stoi(scalar("SELECT count(*) FROM ss_sale WHERE kh_name LIKE '停止%'")), written.load());
    // Counts receipts whose number of lines is not two, so one with a single line and one with
    // none are both found.
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale s WHERE kh_name LIKE '停止%' AND "
                     "(SELECT count(*) FROM ss_saledetail d WHERE d.saleid = s.saleid) <> 2"),
              "0");
    sqlite3_close(db);
    // The folder is free for the next start.
    ServerProcess next({"--data", folder, "--port", "0"});
    // A folder still held would end this start with a message and no port, so a printed port shows
    // that the hold was given up.
    EXPECT_GT(ServerProcess::PrintedPort(next.readUntil(" 上服务")), 0);
}

// The memory the program holds: now (VmRSS) or at its peak (VmHWM), in KB.
long long MemoryOf(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The field must stand at the start of the line and is passed with its colon, so that no
    // longer field name can match.
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field) + 1);
    // Reached when the process is gone or the field is missing; the caller checks the first
    // reading for a positive number.
    return -1;
}

// Starts the peak anew at the memory held now.
bool ResetPeak(pid_t pid)
{
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    // Linux takes 5 here as the order to set VmHWM back to the present resident size.
    out << "5";
    return static_cast<bool>(out);
}

// Sends a request's head and then its body (start, `fill` bytes of 'A' in
// pieces of 1 MB, end) without holding the body; the reply. replyFirst: the
// reply is read after the head (a request answered from it), the body sent
// after that as far as the server takes it.
std::string SendLarge(int port, const std::string &method, const std::string &token, const std::string &start,
                      size_t fill, const std::string &end, bool replyFirst = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        // An empty reply contains none of the texts the callers look for, so a failed connection
        // counts as a failed request.
        return {};
    }
    auto sendAll = [fd](const char *data, size_t size) {
        while (size > 0) {
            // send may take less than it was given, hence the loop. MSG_NOSIGNAL matters when the
            // server closes early: without it SIGPIPE would end the whole test program.
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    // Content-Length promises the full body before any of it is sent: a stranger's is 1 + 67108864
    // + 1 bytes. Connection: close makes the server end the connection after its reply, which is
    // how readReply knows the reply is complete.
    const std::string head = "POST /QVXSrv/8.2/TServerMethods1/" + method + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(start.size() + fill + end.size()) + "\r\n" +
                             (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + "\r\n";
    std::string reply;
    auto readReply = [fd, &reply] {
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Waits up to 60 seconds for each piece, so a silent server ends the read with what
            // has come so far and does not hang the test.
            if (::poll(&p, 1, 60000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, static_cast<size_t>(n));
        }
    };
    // Turns false at the first failed send, after which the remaining parts are skipped.
    bool sending = sendAll(head.data(), head.size());
    if (replyFirst)
        readReply();
    sending = sending && sendAll(start.data(), start.size());
    // One piece is reused for the whole fill, so the test itself needs about 1 MB per request
    // however large the body is.
    const std::string piece(size_t(1) << 20, 'A');
    // The last piece is cut to what is left: a fill of 2.5 MB goes out as 1, 1 and 0.5 MB.
    for (size_t sent = 0; sending && sent < fill; sent += piece.size())
        sending = sendAll(piece.data(), std::min(piece.size(), fill - sent));
    if (sending)
        sendAll(end.data(), end.size());
    // Read even when sending broke off, because the server may have answered before it stopped
    // taking the body.
    if (!replyFirst)
        readReply();
    ::close(fd);
    return reply;
}

TEST(Executable, LargeBodiesAreNeverHeldInMemory)
{
    testsupport::TempDir dir;
    const std::string folder = dir.filePath(QStringLiteral("d")).toStdString();
    ServerProcess child({"--data", folder, "--demo", "--port", "0"});
    const int port = ServerProcess::PrintedPort(child.readUntil(" 上服务"));
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/", LoginBody(), "application/json;UTF-8;");
    ASSERT_TRUE(res);
    // value gives an empty text for a missing token, so the next line can fail with the reply in
    // its message.
    const std::string token = Json::parse(res->body)["result"][0].value("sessiontoken", std::string());
    ASSERT_FALSE(token.empty()) << res->body;
    // Done after the log-in, so that the memory used for starting and for checking a password is
    // not counted as growth. The reading of the present size must follow the reset.
    ASSERT_TRUE(ResetPeak(child.pid()));
    const long long before = MemoryOf(child.pid(), "VmRSS:");
    ASSERT_GT(before, 0);

    // Sixteen strangers' bodies of 64 MB each, at once: refused from their heads.
    {
        std::vector<std::thread> strangers;
        std::atomic<int> refused{0};
        for (int i = 0; i < 16; ++i)
            strangers.emplace_back([&] {
                // No token, and the reply is read before the body is sent, so the refusal cannot
                // depend on anything in the body.
                const std::string reply = SendLarge(port, "AA_PostFile", "", "{", size_t(64) << 20, "}", true);
                // The message may come as plain UTF-8 or as JSON escapes of the same three
                // characters; either is accepted.
                if (reply.find("未登录") != std::string::npos || reply.find("\\u672a\\u767b\\u5f55") != std::string::npos)
                    ++refused;
            });
        for (auto &t : strangers)
            t.join();
        EXPECT_EQ(refused, 16);
    }
    // Four uploads of 48 MB bodies at once: each file goes to its place as it
    // arrives, and is whole there.
    const size_t fileText = size_t(48) << 20; // Base64 "AAAA..." decodes to zero bytes
    {
        std::vector<std::thread> uploads;
        std::atomic<int> stored{0};
        for (int i = 0; i < 4; ++i)
            uploads.emplace_back([&, i] {
                // The last digit differs per thread, so the four uploads go to four files and
                // cannot hide one another.
                const std::string name = "{A77AC0DE-0000-4000-8000-00000000000" + std::to_string(i) + "}.bin";
                // Stops just after the opening quote of filedata: the run of 'A' becomes the
                // value, and the end text closes the string and the object.
                const std::string start =
                    R"({"loginflag":"0","accountid":1,"opid":1,"editflag":0,"fileflag":0,"filename":")" + name +
                    R"(","fldname":"opid,referbilltype,refermasterid,referdetailid,filename,showflag","fldcontent":"1,0,1,1,')" +
                    name + R"(',0","tbid":0,"filedata":")";
                const std::string reply = SendLarge(port, "AA_PostFile", token, start, fileText, R"("})");
                if (reply.find(R"("msg":"")") != std::string::npos)
                    ++stored;
            });
        for (auto &t : uploads)
            t.join();
        EXPECT_EQ(stored, 4);
    }
    for (int i = 0; i < 4; ++i) {
        const auto file = std::filesystem::path(folder) / "files" / "attach" /
                          ("{A77AC0DE-0000-4000-8000-00000000000" + std::to_string(i) + "}.bin");
        std::error_code ec;
        // Base64 turns four characters into three bytes, so 50331648 characters must give
        // 37748736. With ec a missing file yields an error value that fails the comparison and
        // does not throw.
        EXPECT_EQ(std::filesystem::file_size(file, ec), fileText / 4 * 3) << file;
    }
    // 1 GB of bodies went in; the program's peak grew by far less than one of them.
    const long long peak = MemoryOf(child.pid(), "VmHWM:");
    // 32 * 1024 KB is 32 MB. One upload held whole would break this limit, either as 48 MB of text
    // or as 36 MB of decoded bytes.
    EXPECT_LT(peak - before, 32 * 1024) << "KB before " << before << ", peak " << peak;
}

// The fixture supplies the port, the session and the database queries, so these tests need no
// child process of their own.
class Concurrency : public ServerFixture
{
};

TEST_F(Concurrency, SeveralClientsSaveReceiptsAtOnceAndEveryNumberIsUnique)
{
    constexpr int kThreads = 6;
    constexpr int kBills = 8;
    // Counted and not asserted in the threads, since a fatal assertion there would leave only its
    // own function and the other threads would go on.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // One session serves all six threads, and its numbers are the same as in the head(1, 2) of the
    // bodies.
    const httplib::Headers auth = {{"Authorization", "Bearer " + sessionOf(1, 2)}};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", m_port);
            client.set_read_timeout(60, 0);
            for (int i = 0; i < kBills; ++i) {
                const std::string body = Ascii(
                    "{" + head(1, 2) +
                    R"~(,"modalflag":"1","billflag":"0","updateflag":"1","tbid":0,"masterpk":"saleid","masterfldname":"billsource,billdate,op_name,billtype,kh_name,totalqty,totalamt","masterfldcontent":"0,'2023-09-01','张三',0,'并发)~" +
                    std::to_string(t) + R"~(',2,10","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":2,"insertdata0":["goodsid,name,qty,price,amt","1,'a',1,5,5","saledetailid=0","","saledetailid"],"insertdata1":["goodsid,name,qty,price,amt","2,'b',1,5,5","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0})~");
                auto res = client.Post("/QVXSrv/8.2/TServerMethods1/AA_EditBill/", auth, body, "application/json");
                // A missing reply is tested first, as there is no body to search then.
                if (!res || res->body.find(R"("msg":"")") == std::string::npos)
                    ++failures;
                // A read in between, as other windows do.
                client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", auth,
                            "{" + head(1, 2) + R"(,"flag":1,"tablename":"v_ss_sale a","fldname":"*","sort":"saleid desc","curpage":1,"condition":"1=1"})",
                            "application/json");
            }
        });
    }
    // The counts below are right only when the last receipt has been answered.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // 6 threads with 8 receipts each make 48; fewer would mean a receipt that was confirmed and
    // then lost.
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale WHERE kh_name LIKE '并发%'"), std::to_string(kThreads * kBills));
    // Taken over the whole table, so a new number must also differ from those of older receipts.
    // DISTINCT passes over NULL, so a receipt without a number would make the two counts differ as
    // well.
    EXPECT_EQ(scalar("SELECT count(DISTINCT billcode) FROM ss_sale"), scalar("SELECT count(*) FROM ss_sale"));
    // 48 receipts with two lines make 96. The join leaves out lines whose receipt does not exist,
    // so a line saved under a wrong number shows as a shortfall.
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_saledetail d JOIN ss_sale s ON s.saleid = d.saleid WHERE s.kh_name LIKE '并发%'"),
              std::to_string(kThreads * kBills * 2));
}

} // namespace
} // namespace servertest
