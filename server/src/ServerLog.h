#pragma once

#include <string>

namespace server {

// The server's log: timestamped lines on its standard error. Details a
// client must not see (internal failures) go here instead of into a reply.
namespace ServerLog {
void write(const std::string &line);
} // namespace ServerLog

} // namespace server
