#pragma once

#include <chrono>
#include <cstddef>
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
    int sessionIdleMinutes = 12 * 60; // a log-in session ends after this long without a request

    // Limits that keep one request, or a few peers, from taking the server.
    // They count SQLite's own work (virtual-machine steps), not the clock, so
    // a busy machine never cuts a query that an idle one finishes: a statement
    // may take this many steps, and a write transaction, which holds the write
    // lock for every other client, this many in all.
    long long queryStepLimit = 500'000'000;
    long long writeStepLimit = 100'000'000;
    // The whole reply text; 0 (the default): none. Memory does not depend
    // on it: a reply past spoolThreshold goes to a file as it is written.
    size_t replyLimit = 0;
    size_t spoolThreshold = size_t(64) << 20;
    size_t bodyLimit = size_t(8) << 20;        // a request body, except the file uploads
    // A 50 MB file as Base64 lines whose breaks are written as \u000D\u000A
    // (12 characters each), with its keys: about 77.2 MB.
    size_t uploadBodyLimit = size_t(78) << 20;
    size_t maxObjectKeys = 10000;              // keys of one JSON object in a request
    std::chrono::seconds requestDeadline{30};  // to receive a whole request (head and body)
    int maxWorkers = 256;                      // threads serving connections, made as needed
    // Replies are sent at most this fast (0: as fast as possible); for tests
    // and trials of slow transfers (--throttle BYTES_PER_SECOND).
    size_t replyBytesPerSecond = 0;

    // Parses the command line. On a mistake or --help returns nullopt and
    // fills message with the text to print (usage or the refusal).
    static std::optional<ServerOptions> parse(const std::vector<std::string> &args, std::string &message,
                                              bool &isError);
    static bool isLoopback(const std::string &address);
    // The private folder of the files of large replies.
    std::string spoolFolder() const { return dataFolder + "/spool"; }
    static std::string usage();
};

} // namespace server
