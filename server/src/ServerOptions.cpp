/*
 * Turns command-line arguments into a ServerOptions that starts from the defaults. Arguments are
 * taken from left to right, so a repeated option keeps its last value, and the first mistake ends
 * the parse with a message. Numbers go through one strict range check before they are converted to
 * the units the fields hold. Whether the listen address is allowed is decided after the last
 * argument.
 */
#include "ServerOptions.h"

#include <charconv>

namespace server {

namespace {
// A whole number in [low, high], or nullopt.
std::optional<long long> numberIn(const std::string &text, long long low, long long high)
{
    long long n = 0;
    // The whole text must be consumed: "80x" stops before the end and is refused, as are an empty
    // text, a leading blank or plus sign, and a number too large for long long.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || p != text.data() + text.size() || n < low || n > high)
        return std::nullopt;
    return n;
}
} // namespace

std::string ServerOptions::usage()
{
    return "用法: receipt-server [--data 文件夹] [--port 端口] [--verify-code 验证码] [--demo]\n"
           "                     [--listen 地址 --allow-remote] [--read-million-steps N]\n"
           "                     [--write-million-steps N] [--reply-limit-mb N] [--session-idle-minutes N] [--throttle BYTES]\n"
           "  --data DIR          数据文件夹（默认 ./receipt-data）\n"
           "  --port N            端口（默认 6082）\n"
           "  --verify-code CODE  客户端连接时必须提供的验证码（默认为空）\n"
           "  --demo              新数据文件夹时填入演示公司\n"
           "  --listen ADDR       监听地址（默认 127.0.0.1）；非本机地址须同时给出 --allow-remote\n"
           "  --allow-remote      允许监听非本机地址\n"
           "  --port 0            任取一个空闲端口，并在启动时打印\n"
           "  --read-million-steps N   一条查询语句最多执行的虚拟机步数，单位百万（默认 500）\n"
           "  --write-million-steps N  一个写事务最多执行的虚拟机步数，单位百万（默认 100）\n"
           "  --reply-limit-mb N  一个回复的最大字节数，单位 MB（默认不限；大的回复写入临时文件，不占内存）\n"
           "  --session-idle-minutes N  登录会话闲置多少分钟后失效（默认 720）\n"
           "  --throttle BYTES    回复每秒最多发送的字节数（用于测试慢速传输；默认不限）\n";
}

bool ServerOptions::isLoopback(const std::string &address)
{
    if (address == "localhost" || address == "::1" || address == "[::1]")
        return true;
    return address.rfind("127.", 0) == 0;
}

std::optional<ServerOptions> ServerOptions::parse(const std::vector<std::string> &args, std::string &message,
                                                  bool &isError)
{
    ServerOptions o;
    // Set up front so that the early returns below report a mistake; help and success clear it.
    isError = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It is taken even when it begins with dashes: "--data --demo" names
        // a folder "--demo". The reference a still names the option after i has moved.
        auto value = [&](std::string &out) -> bool {
            if (i + 1 >= args.size()) {
                message = "选项 " + a + " 缺少参数\n" + usage();
                return false;
            }
            out = args[++i];
            return true;
        };
        // Help also returns nullopt, and isError is what tells the caller it was no mistake.
        // Arguments after it are not looked at.
        if (a == "--help" || a == "-h") {
            message = usage();
            isError = false;
            return std::nullopt;
        } else if (a == "--data") {
            if (!value(o.dataFolder))
                return std::nullopt;
        } else if (a == "--verify-code") {
            if (!value(o.verifyCode))
                return std::nullopt;
        } else if (a == "--listen") {
            if (!value(o.listenAddress))
                return std::nullopt;
        } else if (a == "--port") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            // 0 is in range because it asks for any free port.
            const auto port = numberIn(text, 0, 65535);
            if (!port) {
                message = "端口不正确：" + text + "\n";
                return std::nullopt;
            }
            o.port = static_cast<int>(*port);
        } else if (a == "--read-million-steps" || a == "--write-million-steps" || a == "--reply-limit-mb") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            // Zero is refused, so a reply without limit is had by leaving the option out. The
            // upper bound keeps the products below in range: 100000 million steps is 10^11, which
            // fits a long long.
            const auto n = numberIn(text, 1, 100000);
            if (!n) {
                message = "选项 " + a + " 的值不正确：" + text + "\n";
                return std::nullopt;
            }
            // 500 becomes 500,000,000 steps, while a reply limit of 2 becomes 2 << 20 = 2,097,152
            // bytes.
            if (a == "--read-million-steps")
                o.queryStepLimit = static_cast<long long>(*n) * 1'000'000;
            else if (a == "--write-million-steps")
                o.writeStepLimit = static_cast<long long>(*n) * 1'000'000;
            else
                o.replyLimit = static_cast<size_t>(*n) << 20;
        } else if (a == "--session-idle-minutes") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            // At most 525,600 minutes, which is 365 days and fits an int.
            const auto minutes = numberIn(text, 1, 60 * 24 * 365);
            if (!minutes) {
                message = "会话闲置时间不正确：" + text + "\n";
                return std::nullopt;
            }
            o.sessionIdleMinutes = static_cast<int>(*minutes);
        } else if (a == "--throttle") {
            std::string text;
            if (!value(text))
                return std::nullopt;
            const auto n = numberIn(text, 1, 1LL << 40);
            if (!n) {
                message = "选项 " + a + " 的值不正确：" + text + "\n";
                return std::nullopt;
            }
            o.replyBytesPerSecond = static_cast<size_t>(*n);
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--allow-remote") {
            o.allowRemote = true;
        } else {
            message = "未知选项：" + a + "\n" + usage();
            return std::nullopt;
        }
    }
    // Tested after the loop so that --listen and --allow-remote may come in either order.
    if (!isLoopback(o.listenAddress) && !o.allowRemote) {
        message = "拒绝监听非本机地址 " + o.listenAddress +
                  "：本协议不加密，密码与登录令牌以明文传送。确需如此请同时给出 --allow-remote，并置于 TLS 代理之后。\n";
        return std::nullopt;
    }
    isError = false;
    return o;
}

} // namespace server
