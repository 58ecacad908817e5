#pragma once

#include "Database.h"
#include "ServerOptions.h"

#include <nlohmann/json.hpp>

#include <string>

namespace server {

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
    MethodContext(Database &db, const ServerOptions &options, std::string method, Json body);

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

    int accountId() const { return int32("accountid"); }
    int opId() const { return int32("opid"); }

    // The account set's connection (throws when it does not exist).
    Connection account() { return m_db.account(accountId()); }
    // The operator of "opid": an enabled member of the account set who may log
    // in; throws MethodError otherwise.
    Operator requireOperator(Connection &c) const { return operatorOf(c, opId()); }
    static Operator operatorOf(Connection &c, int staffId);
    // Throws the administrator refusal unless the operator is an administrator.
    static void requireAdmin(const Operator &op);
    // An administrator, or the right code granted to the operator.
    static bool hasRight(Connection &c, const Operator &op, const std::string &code);
    // Throws the refusal unless hasRight.
    static void requireRight(Connection &c, const Operator &op, const std::string &code);

private:
    Database &m_db;
    const ServerOptions &m_options;
    std::string m_method;
    Json m_body;
};

// The result object of a plain success.
inline Json okResult()
{
    Json r;
    r["msg"] = "";
    return r;
}

} // namespace server
