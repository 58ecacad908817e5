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

// A failure of the database itself, with SQLite's own text. An operator who
// has logged in reads it in the reply; a caller who has not gets the
// server's failure text, and SQLite's goes to the server log only.
class DatabaseError : public MethodError
{
public:
    using MethodError::MethodError;
};

} // namespace server
