/*
 * Starts a server for each test on its own copy of a prepared data folder, and lets the test reach
 * it both as a client and behind its back. A request goes from post through postRaw, which derives
 * a session from the body, to postRawWith, which sends it over HTTP; resultOf then unwraps the
 * reply. Checks on the data use query, which opens the database file read-only by itself, while
 * execute goes through the server's own database object. These calls depend on the port, folder
 * and server that SetUp fills in. Helpers that fail record a test failure and return a
 * placeholder, so the test carries on.
 */
#include "ServerFixture.h"

#include "core/DataSetPayload.h"
#include "core/MemTable.h"

#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>

namespace servertest {

std::string DemoTemplateFolder()
{
    // Both statics live until the program ends, and the folder is declared first because the
    // lambda needs it. The Database object is gone when the lambda returns, before a caller copies
    // the folder.
    static testsupport::TempDir dir;
    static const bool made = [] {
        server::Database db(dir.path().toStdString());
        db.open(true);
        return true;
    }();
    (void)made;
    return dir.path().toStdString();
}

// A derived fixture may set other options before calling this, but the data folder and port are
// overwritten here. Copying the prepared folder keeps one test's changes from reaching the next.
void ServerFixture::SetUp()
{
    m_dir = std::make_unique<testsupport::TempDir>();
    const std::string folder = m_dir->path().toStdString() + "/data";
    std::filesystem::copy(DemoTemplateFolder(), folder, std::filesystem::copy_options::recursive);
    m_options.dataFolder = folder;
    // Port 0 lets the system choose a free port, so test programs can run side by side; start()
    // returns the one in use.
    m_options.port = 0;
    if (m_options.verifyCode.empty())
        m_options.verifyCode = "";
    m_server = std::make_unique<server::ReceiptServer>(m_options);
    m_server->open();
    m_port = m_server->start();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no request is sent to a
    // port that is not there.
    ASSERT_GT(m_port, 0);
}

void ServerFixture::TearDown()
{
    // The server is absent when SetUp threw before creating it. It is stopped and released here
    // while m_dir still holds the folder it works on.
    if (m_server)
        m_server->stop();
    m_server.reset();
}

std::string ServerFixture::sessionOf(int account, int opid)
{
    return m_server->openSession(account, opid);
}

std::string ServerFixture::sessionFor(const std::string &body)
{
    // Read into a sorted map: an ordered_json object finds each key by a
    // linear search, and the bodies of many keys that some tests send would
    // take minutes to read here.
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    // A body that is not a JSON object gets no session but can still be sent, so tests can post
    // malformed text.
    if (!request.is_object())
        return {};
    // Tells an absent key (no value) from one that is present but unreadable (0). The string "12"
    // gives 12; "abc", a null or a number too large for stoll gives 0, which ends in no session
    // rather than in the administrator's.
    auto number = [&request](const char *key) -> std::optional<long long> {
        const auto it = request.find(key);
        if (it == request.end())
            return std::nullopt;
        if (it->is_number_integer())
            return it->get<long long>();
        if (it->is_string()) {
            try {
                return std::stoll(it->get<std::string>());
            } catch (...) {
            }
        }
        return 0;
    };
    const long long account = number("accountid").value_or(1);
    std::optional<long long> op = number("opid");
    // Presence decides, not the value: a body with opid 0 and oldopid 2 stays with 0 and gets no
    // session.
    if (!op)
        op = number("oldopid");
    if (!op)
        op = 1;
    if (*op <= 0 || account <= 0)
        return {};
    return sessionOf(static_cast<int>(account), static_cast<int>(*op));
}

std::string ServerFixture::postRaw(const std::string &method, const std::string &body)
{
    return postRawWith(method, body, sessionFor(body));
}

std::string ServerFixture::postRawWith(const std::string &method, const std::string &body, const std::string &token)
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(60, 0);
    httplib::Headers headers = {{"Accept", "application/json;"},
                                {"Accept-Charset", "UTF-8"},
                                {"Accept-Encoding", "UTF-8"},
                                {"Accept-Language", "zh-CN"}};
    // Without a token the header is left out altogether, which is how a test sends a request that
    // is not logged in.
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    auto res = client.Post(("/QVXSrv/8.2/TServerMethods1/" + method + "/").c_str(), headers, body,
                           "application/json;UTF-8;");
    // True only when the exchange itself failed. An HTTP error status still counts as a reply, and
    // its body is returned.
    if (!res) {
        ADD_FAILURE() << "no reply to " << method;
        return {};
    }
    return res->body;
}

Json ServerFixture::resultOf(const std::string &text)
{
    // The bytes are read as unsigned because a signed char is never above 127, and the check would
    // then find nothing.
    for (unsigned char c : text)
        if (c > 127) {
            ADD_FAILURE() << "reply is not ASCII: " << text.substr(0, 200);
            break;
        }
    Json reply = Json::parse(text, nullptr, false);
    // The order matters: each test makes the next access valid, such as begin() only on an object
    // that is not empty. The name of the first pair is not looked at, so {"result":[{"msg":""}]}
    // yields {"msg":""}.
    if (reply.is_discarded() || !reply.is_object() || reply.empty() || !reply.begin().value().is_array() ||
        reply.begin().value().empty() || !reply.begin().value()[0].is_object()) {
        ADD_FAILURE() << "not the envelope: " << text.substr(0, 300);
        return Json::object();
    }
    return reply.begin().value()[0];
}

Json ServerFixture::post(const std::string &method, const std::string &body)
{
    return resultOf(postRaw(method, body));
}

Json ServerFixture::postWith(const std::string &method, const std::string &body, const std::string &token)
{
    return resultOf(postRawWith(method, body, token));
}

std::string ServerFixture::msg(const std::string &method, const std::string &body)
{
    const Json r = post(method, body);
    // The placeholder keeps a reply without a text msg from passing for success, which is an empty
    // msg.
    return r.contains("msg") && r["msg"].is_string() ? r["msg"].get<std::string>() : std::string("<no msg>");
}

std::string ServerFixture::msgWith(const std::string &method, const std::string &body, const std::string &token)
{
    const Json r = postWith(method, body, token);
    return r.contains("msg") && r["msg"].is_string() ? r["msg"].get<std::string>() : std::string("<no msg>");
}

std::vector<std::vector<std::string>> ServerFixture::query(const std::string &sql, int account)
{
    sqlite3 *db = nullptr;
    // Account 0 is system.db and account 2 is account2.db.
    const std::string file = m_options.dataFolder + (account == 0 ? "/system.db" : "/account" + std::to_string(account) + ".db");
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The server may be writing to the same file, so a locked database is retried for up to five
    // seconds.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *s = nullptr;
    std::vector<std::vector<std::string>> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const unsigned char *t = sqlite3_column_text(s, i);
                // The text pointer is valid only until the next step, so it is copied now. NULL
                // becomes "<null>" to stay distinct from an empty text.
                row.push_back(t ? reinterpret_cast<const char *>(t) : "<null>");
            }
            out.push_back(row);
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

void ServerFixture::execute(const std::string &sql, int account)
{
    server::Connection c = account == 0 ? m_server->database().system() : m_server->database().account(account);
    c.exec(sql);
}

std::string ServerFixture::scalar(const std::string &sql, int account)
{
    const auto rows = query(sql, account);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

std::string ServerFixture::snapshot(int account)
{
    std::string out;
    for (const auto &t : query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", account)) {
        out += "[" + t[0] + "]";
        // The fixed order of tables and rows makes two snapshots comparable as strings. A table
        // declared WITHOUT ROWID would make this query fail.
        for (const auto &row : query("SELECT * FROM " + t[0] + " ORDER BY rowid", account)) {
            for (const auto &v : row)
                out += v + "|";
            out += "\n";
        }
    }
    return out;
}

int ServerFixture::Rows::column(const std::string &name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name)
            return static_cast<int>(i);
    return -1;
}

std::string ServerFixture::Rows::at(size_t row, const std::string &name) const
{
    const int c = column(name);
    // The negative index has to be caught before the cast below, which would turn -1 into a huge
    // position.
    if (c < 0 || row >= rows.size())
        return "<missing>";
    return rows[row][static_cast<size_t>(c)];
}

ServerFixture::Rows ServerFixture::rowsOf(const std::string &datacontent)
{
    core::MemTable table(QStringLiteral("T"));
    QString error;
    Rows out;
    if (!core::LoadDataSetPayload(QByteArray::fromStdString(datacontent), table, &error)) {
        ADD_FAILURE() << "payload does not load: " << error.toStdString();
        return out;
    }
    // A payload that loads without opening the table gives no columns either, whereas an open
    // table without rows still lists its columns.
    if (!table.isOpen())
        return out;
    for (const core::FieldDef &f : table.fields())
        out.columns.push_back(f.name.toStdString());
    for (int r = 0; r < table.rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < table.fieldCount(); ++c)
            row.push_back(table.isNull(r, c) ? "<null>" : table.text(r, c).toStdString());
        out.rows.push_back(row);
    }
    return out;
}

std::string ServerFixture::head(int account, int opid)
{
    // Returns bare pairs without braces, so the caller adds them and can append more fields after
    // a comma.
    return "\"loginflag\":\"0\",\"accountid\":" + std::to_string(account) + ",\"opid\":" + std::to_string(opid);
}

} // namespace servertest

namespace servertest {
std::string Ascii(const std::string &utf8)
{
    const std::u16string units = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
    std::string out;
    // An escape takes six characters and the closing zero, which fits in eight.
    char buf[8];
    for (char16_t u : units) {
        if (u < 32 || u > 127) {
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
            out += buf;
        } else {
            out += static_cast<char>(u);
        }
    }
    return out;
}
} // namespace servertest
