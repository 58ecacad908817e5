#pragma once

// The server program as a child process of a test, its output on a pipe.

#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servertest {

class ServerProcess
{
public:
    explicit ServerProcess(std::vector<std::string> args)
    {
        // Everything the child needs is made before the fork: the test program
        // runs threads, and between fork and exec only async-signal-safe calls
        // are allowed (no allocation).
        args.insert(args.begin(), RECEIPT_SERVER_EXE);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // The program ends with the test, however the test ends, and keeps
            // none of the test's other descriptors (a lock the test runs under
            // would otherwise be held as long as the program lives).
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close_range(3, ~0U, 0);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;
    ~ServerProcess()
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
    // The port of the start-up line, or -1.
    int port() { return PrintedPort(readUntil(" 上服务")); }
    static int PrintedPort(const std::string &output)
    {
        const std::string mark = "127.0.0.1:";
        const size_t at = output.find(mark);
        return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + mark.size());
    }
    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_done = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid() const { return m_pid; }
    // The test has reaped the process itself.
    void markEnded() { m_done = true; }
    // Its resident memory now ("VmRSS:") or at its peak ("VmHWM:"), in KB.
    long long memoryKb(const char *field) const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(field, 0) == 0)
                return std::atoll(line.c_str() + std::strlen(field) + 1);
        return -1;
    }
    bool resetPeak() const
    {
        std::ofstream out("/proc/" + std::to_string(m_pid) + "/clear_refs");
        out << "5";
        return static_cast<bool>(out);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_done = false;
};

} // namespace servertest
