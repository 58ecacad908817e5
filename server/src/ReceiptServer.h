#pragma once

#include "Database.h"
#include "MethodRegistry.h"
#include "ServerOptions.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace server {

// The application server: answers POST /QVXSrv/8.2/TServerMethods1/<method>/
// with the reply envelope {"result":[{...}]} in ASCII JSON.
class ReceiptServer
{
public:
    explicit ReceiptServer(ServerOptions options);
    ~ReceiptServer();

    // Opens (and if new, creates) the data folder; returns the console lines.
    std::vector<std::string> open();

    // Serves on the configured address and port until stop(); false when the
    // port cannot be bound. onListening runs once the port is bound.
    bool listen(const std::function<void()> &onListening = {});
    // Serves in a background thread; returns the bound port (the configured
    // one, or a free one when the port is 0), or -1.
    int start();
    void stop();

    // Answers one request: the reply body text. clientSocket is the connection
    // it came on (-1 without HTTP); its statements stop when it closes.
    std::string handle(const std::string &method, const std::string &body, int clientSocket = -1);
    // The largest request body a method takes: the file uploads more than others.
    size_t bodyLimitOf(const std::string &method) const;

    Database &database() { return *m_db; }
    const MethodRegistry &registry() const { return m_registry; }
    const ServerOptions &options() const { return m_options; }

    // The reply envelope around a result object, serialised as ASCII.
    static std::string envelope(const nlohmann::ordered_json &result);
    static std::string envelope(nlohmann::ordered_json &&result);
    // The refusal of a request body above its method's limit.
    static const char *const kBodyTooLarge;

private:
    void setupRoutes();

    ServerOptions m_options;
    std::unique_ptr<Database> m_db;
    MethodRegistry m_registry;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
};

} // namespace server
