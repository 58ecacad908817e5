/*
 * Turns a request body into a JSON object in two passes. The body first runs through a SAX handler
 * that builds no values and stops at the first limit it finds broken. A body that gets through is
 * parsed again, this time into the ordered object the caller receives. A refusal comes back as
 * nullopt, without its cause.
 */
#include "RequestParser.h"

#include <vector>

namespace server {

namespace {

// A first pass that only counts: keys per open object and the depth.
class KeyCounter : public nlohmann::json_sax<nlohmann::ordered_json>
{
public:
    explicit KeyCounter(size_t maxKeys) : m_maxKeys(maxKeys) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override
    {
        m_keys.push_back(0);
        // Counted before the test, so 32 open levels pass and the 33rd stops the parse. Arrays
        // share the same depth.
        return ++m_depth <= RequestParser::kMaxDepth;
    }
    // Counts occurrences, so a repeated key counts twice. An inner object has its own counter on
    // top of the stack.
    bool key(string_t &) override { return ++m_keys.back() <= m_maxKeys; }
    bool end_object() override
    {
        m_keys.pop_back();
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override { return ++m_depth <= RequestParser::kMaxDepth; }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    size_t m_maxKeys;
    int m_depth = 0;
    std::vector<size_t> m_keys;
};

} // namespace

std::optional<nlohmann::ordered_json> RequestParser::parse(const std::string &body, size_t maxKeys)
{
    // One object and nothing after it but white space.
    const size_t last = body.find_last_not_of(" \t\r\n");
    if (last == std::string::npos || body[last] != '}')
        return std::nullopt;
    KeyCounter counter(maxKeys);
    if (!nlohmann::ordered_json::sax_parse(body, &counter))
        return std::nullopt;
    // With exceptions off, a syntax error yields a discarded value instead of a throw.
    nlohmann::ordered_json request = nlohmann::ordered_json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return std::nullopt;
    return request;
}

} // namespace server
