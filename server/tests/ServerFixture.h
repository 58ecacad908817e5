#pragma once

#include "ReceiptServer.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace servertest {

using Json = nlohmann::ordered_json;

// A reference server on a copy of the demo company, on a free loopback port.
// Requests go over real HTTP, as the client sends them.
class ServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The reply body of one request. It goes with the session token of the
    // operator the body names (sessionFor), as the logged-in client sends it.
    std::string postRaw(const std::string &method, const std::string &body);
    // The result object (element 0 of the reply's first pair's array).
    Json post(const std::string &method, const std::string &body);
    std::string msg(const std::string &method, const std::string &body);
    // The same with the given token in the Authorization header (none when empty).
    std::string postRawWith(const std::string &method, const std::string &body, const std::string &token);
    Json postWith(const std::string &method, const std::string &body, const std::string &token);
    std::string msgWith(const std::string &method, const std::string &body, const std::string &token);

    // A session opened on the server for an operator, as a log-in makes one.
    std::string sessionOf(int account, int opid);
    // The session of the operator a body names: "opid", else "oldopid"
    // (nobody when 0), in "accountid" (1 when absent); the administrator of
    // account set 1 when the body names nobody at all.
    std::string sessionFor(const std::string &body);

    // Direct reads of an account set's database, outside the server.
    std::vector<std::vector<std::string>> query(const std::string &sql, int account = 1);
    std::string scalar(const std::string &sql, int account = 1);
    // A change made directly in a database (0: the system database), as an
    // administrator working on the data folder would.
    void execute(const std::string &sql, int account = 1);
    // Every row of every table, as text: equal before and after means unchanged.
    std::string snapshot(int account = 1);

    // The rows of a datacontent text: column names, then rows of texts.
    struct Rows
    {
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
        int column(const std::string &name) const;
        std::string at(size_t row, const std::string &name) const;
    };
    static Rows rowsOf(const std::string &datacontent);
    static Json resultOf(const std::string &replyText);

public:
    static std::string head(int account = 1, int opid = 1);

protected:

    std::unique_ptr<testsupport::TempDir> m_dir;
    std::unique_ptr<server::ReceiptServer> m_server;
    int m_port = 0;
    server::ServerOptions m_options;
};

// A folder with the demo company, made once per test program.
std::string DemoTemplateFolder();

} // namespace servertest

namespace servertest {
// The request body as the client serialises it: every character above 127
// (and below 32) as a \u escape of its UTF-16 code unit(s).
std::string Ascii(const std::string &utf8);
} // namespace servertest
