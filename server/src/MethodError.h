#pragma once

#include <stdexcept>
#include <string>

namespace server {

// A refusal or failure a method reports to its caller: the text goes into the
// reply's "msg" unchanged, and nothing the method began is kept.
class MethodError : public std::runtime_error
{
public:
    explicit MethodError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace server
