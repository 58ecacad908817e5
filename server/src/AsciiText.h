#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace server {

// Names of tables, columns and keywords are ASCII; these leave other bytes as
// they are.
inline std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

inline std::string trimmed(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace server
