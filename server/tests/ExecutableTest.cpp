// The real program, started as the run script starts it, and several clients at once.

#include "ServerFixture.h"

#include "support/TempDir.h"

#include <QDir>

#include <httplib.h>

#include <atomic>
#include <set>
#include <thread>

#include <csignal>

#include <netinet/in.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {
namespace {

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The program as a child process with its output on a pipe.
class Child
{
public:
    explicit Child(std::vector<std::string> args)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            std::vector<char *> argv;
            std::string exe = RECEIPT_SERVER_EXE;
            argv.push_back(exe.data());
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~Child()
    {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    // Reads the output until it holds text or ends (a generous guard, not a timing).
    std::string readUntil(const std::string &text)
    {
        std::string out;
        char buf[4096];
        while (out.find(text) == std::string::npos) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                break;
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_done = false;
};

TEST(Executable, StartsWithTheDemoCompanyInANewFolder)
{
    testsupport::TempDir dir;
    const int port = FreePort();
    Child child({"--data", dir.filePath(QStringLiteral("demo")).toStdString(), "--demo", "--port",
                 std::to_string(port)});
    ASSERT_GT(child.pid(), 0);
    // The program prints its demo log-ins and then serves.
    const std::string output = child.readUntil("receipt-server");
    ASSERT_NE(output.find("admin123"), std::string::npos) << output;

    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    auto res = client.Post("/QVXSrv/8.2/TServerMethods1/XT_LoginUser/",
                           R"({"loginflag":"0","accountid":1,"loginguid":"{G}","loginstatus":1,"oldopid":1,"newopid":1,"pwd":"admin123","loginclt":"","loginmachine":""})",
                           "application/json;UTF-8;");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(R"("myresult":"0")"), std::string::npos) << res->body;
}

TEST(Executable, RefusesARemoteAddressWithoutTheExplicitOption)
{
    testsupport::TempDir dir;
    Child child({"--data", dir.filePath(QStringLiteral("d")).toStdString(), "--listen", "0.0.0.0"});
    const std::string output = child.readUntil("\n");
    EXPECT_EQ(child.wait(), 2);
    EXPECT_NE(output.find("--allow-remote"), std::string::npos) << output;
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("d"))).exists());
}

class Concurrency : public ServerFixture
{
};

TEST_F(Concurrency, SeveralClientsSaveReceiptsAtOnceAndEveryNumberIsUnique)
{
    constexpr int kThreads = 6;
    constexpr int kBills = 8;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", m_port);
            client.set_read_timeout(60, 0);
            for (int i = 0; i < kBills; ++i) {
                const std::string body = Ascii(
                    "{" + head(1, 2) +
                    R"~(,"modalflag":"1","billflag":"0","updateflag":"1","tbid":0,"masterpk":"saleid","masterfldname":"billsource,billdate,op_name,billtype,kh_name,totalqty,totalamt","masterfldcontent":"0,'2023-09-01','张三',0,'并发)~" +
                    std::to_string(t) + R"~(',2,10","passflag":0,"tbcnt":"1","picfilecnt":"0","billid":"","detailtbname0":"ss_saledetail","insertcnt0":2,"insertdata0":["goodsid,name,qty,price,amt","1,'a',1,5,5","saledetailid=0","","saledetailid"],"insertdata1":["goodsid,name,qty,price,amt","2,'b',1,5,5","saledetailid=0","","saledetailid"],"editcnt0":0,"delcnt0":0})~");
                auto res = client.Post("/QVXSrv/8.2/TServerMethods1/AA_EditBill/", body, "application/json");
                if (!res || res->body.find(R"("msg":"")") == std::string::npos)
                    ++failures;
                // A read in between, as other windows do.
                client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/",
                            "{" + head(1, 2) + R"(,"flag":1,"tablename":"v_ss_sale a","fldname":"*","sort":"saleid desc","curpage":1,"condition":"1=1"})",
                            "application/json");
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_sale WHERE kh_name LIKE '并发%'"), std::to_string(kThreads * kBills));
    EXPECT_EQ(scalar("SELECT count(DISTINCT billcode) FROM ss_sale"), scalar("SELECT count(*) FROM ss_sale"));
    EXPECT_EQ(scalar("SELECT count(*) FROM ss_saledetail d JOIN ss_sale s ON s.saleid = d.saleid WHERE s.kh_name LIKE '并发%'"),
              std::to_string(kThreads * kBills * 2));
}

} // namespace
} // namespace servertest
