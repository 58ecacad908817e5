#pragma once

#include "BlockText.h"
#include "Database.h"
#include "ServerOptions.h"
#include "SessionStore.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace server {

class UploadSpool;

using Json = nlohmann::ordered_json;

// The operator a request names, as the account set knows him.
struct Operator
{
    int id = 0;
    std::string name;
    std::string code;
    bool admin = false; // "管理员权限"
    int departmentId = 0;
};

// One request to one method: its body and what a handler needs around it.
class MethodContext
{
public:
    // session: the log-in session of the request's token (nothing before a
    // log-in); token: the token the request came with, as sent.
    MethodContext(Database &db, const ServerOptions &options, std::string method, Json body,
                  SessionStore *sessions = nullptr, std::optional<SessionIdentity> session = std::nullopt,
                  std::string token = {});

    const std::string &method() const { return m_method; }
    const Json &body() const { return m_body; }
    Database &db() { return m_db; }
    const ServerOptions &options() const { return m_options; }

    bool has(const std::string &key) const;
    // A key's value as text: a string's content, a number's digits; def when absent.
    std::string text(const std::string &key, const std::string &def = {}) const;
    // A key's value as an integer, from a JSON number or a numeric string;
    // def when absent or empty. Throws MethodError for anything else, and for
    // a number that does not fit in 64 bits.
    long long integer(const std::string &key, long long def = 0) const;
    // The same for keys that are 32-bit numbers (ids, pages, counts): a value
    // outside that range is refused, never cut down to its low bits.
    int int32(const std::string &key, int def = 0) const;
    // An array of strings (the change-set pieces); throws MethodError otherwise.
    std::vector<std::string> strings(const std::string &key) const;

    // The session's account set and operator; before a log-in (no session)
    // the ones the body names.
    int accountId() const { return m_session ? m_session->accountId : int32("accountid"); }
    int opId() const { return m_session ? m_session->operatorId : int32("opid"); }
    const std::optional<SessionIdentity> &session() const { return m_session; }
    const std::string &token() const { return m_token; }
    // The address the request came from (empty without HTTP).
    const std::string &peerAddress() const { return m_peerAddress; }
    void setPeerAddress(std::string address) { m_peerAddress = std::move(address); }
    // The file of an upload method's body (decoded as it arrived); throws
    // MethodError for a request that has none.
    UploadSpool &upload();
    void setUpload(UploadSpool *upload) { m_upload = upload; }
    SessionStore *sessions() { return m_sessions; }

    // The account set's connection (throws when it does not exist).
    Connection account() { return m_db.account(accountId()); }
    // The operator of "opid": an enabled member of the account set who may log
    // in; throws MethodError otherwise.
    // Fenced reads of this request then keep to what he may read (Access::fenceReads).
    Operator requireOperator(Connection &c);
    // The operator the session check has just read: the method's first
    // requireOperator() takes him instead of reading him again.
    void setAdmittedOperator(Operator op) { m_admitted = std::move(op); }
    static Operator operatorOf(Connection &c, int staffId);
    // The checks of Access.h for an operator already read.
    static void requireAdmin(const Operator &op);
    static bool hasRight(Connection &c, const Operator &op, const std::string &code);
    static void requireRight(Connection &c, const Operator &op, const std::string &code);

    // A large text of the result (a data set's Base64) kept out of the JSON:
    // the value returned goes under `key` in the result and stands for the
    // text, which the reply is then written around without being copied.
    std::string largeValue(const std::string &key, BlockText text);
    std::vector<std::pair<std::string, BlockText>> takeLargeValues() { return std::move(m_largeValues); }

private:
    Database &m_db;
    const ServerOptions &m_options;
    std::string m_method;
    Json m_body;
    SessionStore *m_sessions;
    std::optional<SessionIdentity> m_session;
    std::string m_token;
    std::string m_peerAddress;
    UploadSpool *m_upload = nullptr;
    std::optional<Operator> m_admitted;
    std::vector<std::pair<std::string, BlockText>> m_largeValues;
};

// What stands in a result for a large value kept apart (see largeValue()).
inline std::string largeValueMark(const std::string &key)
{
    return '\x01' + key + '\x01';
}

// The result object of a plain success.
inline Json okResult()
{
    Json r;
    r["msg"] = "";
    return r;
}

} // namespace server
