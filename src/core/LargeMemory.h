#pragma once

#include <cstddef>

namespace core
{

// Blocks at least this large are worth the advice below.
constexpr std::size_t kLargeBlockBytes = std::size_t(4) << 20;

// Asks the system to back a large block (a whole reply, a column of a long
// table) with huge pages where it can: its first writes then cost one page
// fault per two megabytes instead of one per four kilobytes, which on a
// virtual machine is most of the time of filling fresh memory. Only advice:
// nothing changes where the system does not offer it.
void AdviseLargeBlock(void *data, std::size_t bytes);

} // namespace core
