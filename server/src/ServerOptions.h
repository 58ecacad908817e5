#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServerOptions
{
    std::string dataFolder = "receipt-data";
    std::string listenAddress = "127.0.0.1";
    int port = 6082;
    std::string verifyCode; // the code a client must send in the handshake
    bool demo = false;
    bool allowRemote = false;

    // Parses the command line. On a mistake or --help returns nullopt and
    // fills message with the text to print (usage or the refusal).
    static std::optional<ServerOptions> parse(const std::vector<std::string> &args, std::string &message,
                                              bool &isError);
    static bool isLoopback(const std::string &address);
    static std::string usage();
};

} // namespace server
