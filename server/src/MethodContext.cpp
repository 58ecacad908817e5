/*
 * Reads typed parameters from a request's JSON body and settles which operator the request acts
 * for. The readers share has() and throw MethodError for a value of the wrong kind; those that
 * take a default return it for an absent key or a JSON null. requireOperator() supplies the
 * operator and fences the connection's reads, and the right checks then work on that operator,
 * turning a negative answer from Access into a thrown refusal.
 */
#include "MethodContext.h"

#include "Access.h"
#include "MethodError.h"
#include "StaffRules.h"

#include <charconv>
#include <limits>

namespace server {

MethodContext::MethodContext(Database &db, const ServerOptions &options, std::string method, Json body,
                             SessionStore *sessions, std::optional<SessionIdentity> session, std::string token)
    : m_db(db), m_options(options), m_method(std::move(method)), m_body(std::move(body)), m_sessions(sessions),
      m_session(std::move(session)), m_token(std::move(token))
{
}

// The text is moved aside under its key, and the caller puts the returned mark into the result:
// key "data" gives "data" between two \x01 characters. takeLargeValues() later hands over the
// stored pairs.
std::string MethodContext::largeValue(const std::string &key, BlockText text)
{
    m_largeValues.emplace_back(key, std::move(text));
    return largeValueMark(key);
}

// A body that is not an object counts as having no keys, so at() is reached only for a key that
// exists. A key holding null is present here; the readers deal with null themselves.
bool MethodContext::has(const std::string &key) const
{
    return m_body.is_object() && m_body.contains(key);
}

std::string MethodContext::text(const std::string &key, const std::string &def) const
{
    if (!has(key))
        return def;
    const Json &v = m_body.at(key);
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return def;
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    // Integers were handled above, so this is a floating-point number, written as JSON writes it:
    // 1.5 gives "1.5".
    if (v.is_number())
        return v.dump();
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    throw MethodError("参数" + key + "格式错误！");
}

long long MethodContext::integer(const std::string &key, long long def) const
{
    if (!has(key))
        return def;
    const Json &v = m_body.at(key);
    // Tested before is_number_integer(), which is also true for unsigned values:
    // 9223372036854775808 would otherwise come out negative instead of being refused.
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            throw MethodError("参数" + key + "超出范围！");
        return v.get<long long>();
    }
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number_float()) {
        // Only values that a 64-bit integer holds; the cast of anything else is undefined.
        const double d = v.get<double>();
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The bound lies just under 2^63, about 9.22e18.
        if (!(d > -9.2e18 && d < 9.2e18))
            throw MethodError("参数" + key + "超出范围！");
        // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<long long>(d);
    }
    if (v.is_null())
        return def;
    // Surrounding spaces are ignored, so " 42 " gives 42 and a blank string gives the default. The
    // whole rest must be digits with an optional minus: "12a" stops before the end and falls
    // through to the format refusal.
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        const auto b = s.find_first_not_of(' ');
        if (b == std::string::npos)
            return def;
        s = s.substr(b, s.find_last_not_of(' ') - b + 1);
        long long out = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec == std::errc() && p == s.data() + s.size())
            return out;
        if (ec == std::errc::result_out_of_range)
            throw MethodError("参数" + key + "超出范围！");
    }
    throw MethodError("参数" + key + "格式错误！");
}

int MethodContext::int32(const std::string &key, int def) const
{
    const long long v = integer(key, def);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw MethodError("参数" + key + "超出范围！");
    return static_cast<int>(v);
}

std::vector<std::string> MethodContext::strings(const std::string &key) const
{
    // There is no default here: a missing key is refused, while an empty array gives an empty
    // list.
    if (!has(key) || !m_body.at(key).is_array())
        throw MethodError("参数" + key + "缺失或格式错误！");
    std::vector<std::string> out;
    for (const Json &v : m_body.at(key)) {
        if (!v.is_string())
            throw MethodError("参数" + key + "格式错误！");
        out.push_back(v.get<std::string>());
    }
    return out;
}

Operator MethodContext::operatorOf(Connection &c, int staffId)
{
    // The log-in condition is part of the WHERE, so a staff member who may not log in gives no row
    // and is refused like an unknown id.
    Statement s = c.prepareKept("SELECT staffid, name, ifnull(tablecode,''), " + StaffRules::isAdministrator() +
                                ", ifnull(departmentid,0) FROM aa_staff WHERE staffid = ? AND " + StaffRules::mayLogIn());
    s.bind(1, staffId);
    if (!s.step())
        throw MethodError("操作员不存在或已停用，请重新登录！");
    Operator op;
    op.id = static_cast<int>(s.integer(0));
    op.name = s.text(1);
    op.code = s.text(2);
    op.admin = s.integer(3) != 0;
    op.departmentId = static_cast<int>(s.integer(4));
    return op;
}

Operator MethodContext::requireOperator(Connection &c)
{
    // Taken once: a later check (after the method's own writes) reads again.
    std::optional<Operator> admitted = std::move(m_admitted);
    // A moved-from optional still holds a value, so without this reset a second call would take
    // the emptied operator instead of reading again.
    m_admitted.reset();
    // The admitted operator counts only for a connection to the request's own account set; for
    // another one the staff row is read from that connection.
    const Operator op = admitted && c.accountId() == accountId() ? std::move(*admitted) : operatorOf(c, opId());
    Access::fenceReads(c, op);
    return op;
}

UploadSpool &MethodContext::upload()
{
    if (!m_upload)
        throw MethodError("请求格式错误！");
    return *m_upload;
}

void MethodContext::requireAdmin(const Operator &op)
{
    if (!op.admin)
        throw MethodError(Access::administratorRefusal());
}

bool MethodContext::hasRight(Connection &c, const Operator &op, const std::string &code)
{
    return Access::hasRight(c, op, code);
}

void MethodContext::requireRight(Connection &c, const Operator &op, const std::string &code)
{
    if (!Access::hasRight(c, op, code))
        throw MethodError(Access::refusal(code));
}

} // namespace server
