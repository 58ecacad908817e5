// receipt-server: the reference application server of the receipt client.

#include "Database.h"
#include "ReceiptServer.h"
#include "ServerOptions.h"

#include <csignal>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Before SQLite starts: without its memory statistics every allocation
    // skips a lock that all threads share.
    server::Database::configureSqlite();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string message;
    bool isError = false;
    const auto options = server::ServerOptions::parse(args, message, isError);
    if (!options) {
        (isError ? std::cerr : std::cout) << message;
        return isError ? 2 : 0;
    }
    if (!server::ServerOptions::isLoopback(options->listenAddress))
        std::cerr << "警告：正在监听非本机地址 " << options->listenAddress
                  << "。本协议不加密，密码与登录令牌以明文传送；"
                     "请置于 TLS 代理之后，或只在可信网络中使用。\n";
    // SIGINT and SIGTERM end the service cleanly (connections closed, the
    // databases' logs written back): a thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Idle keep-alive connections cost a descriptor each, not a thread: allow
    // as many as the system lets this process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    try {
        server::ReceiptServer srv(*options);
        std::thread stopper([&srv, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            srv.stop();
        });
        struct JoinStopper
        {
            std::thread &t;
            ~JoinStopper()
            {
                // Wakes the waiting thread when the service ended by itself.
                kill(getpid(), SIGTERM);
                t.join();
            }
        } joinStopper{stopper};
        // The port first: a start that fails there has made nothing yet (not
        // the first administrator's password of a new folder).
        const int port = srv.bind();
        if (port <= 0) {
            std::cerr << "无法监听 " << options->listenAddress << ":" << options->port
                      << "（端口已被占用或地址不可用）\n";
            return 1;
        }
        for (const std::string &line : srv.open())
            std::cout << line << "\n";
        std::cout << "receipt-server 正在 " << options->listenAddress << ":" << port
                  << " 上服务，数据文件夹：" << options->dataFolder << std::endl;
        if (!srv.serve()) {
            std::cerr << "无法监听 " << options->listenAddress << ":" << port << "\n";
            return 1;
        }
    } catch (const std::exception &e) {
        std::cerr << "启动失败：" << e.what() << "\n";
        return 1;
    }
    return 0;
}
