#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace server {

// Reads a request body: one JSON object. A body whose objects hold more keys
// than maxKeys, or that nests deeper than any request does, is refused before
// anything is built (the ordered object's insert is linear in its size, so a
// huge object would cost time quadratic in its keys).
namespace RequestParser {
constexpr int kMaxDepth = 32;
std::optional<nlohmann::ordered_json> parse(const std::string &body, size_t maxKeys);
} // namespace RequestParser

} // namespace server
