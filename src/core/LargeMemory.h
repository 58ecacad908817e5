#pragma once

#include <cstddef>

namespace core
{

// The size of a huge page, and the boundary it needs.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Asks the system to back the whole two-megabyte pages within a block (a
// whole reply, a column of a long table, a block of a reply being written)
// with huge pages where it can: their first writes then cost one page fault
// per two megabytes instead of one per four kilobytes, which on a virtual
// machine is most of the time of filling fresh memory. Only advice: nothing
// changes where the system does not offer it, or for a block too small to
// hold such a page.
void AdviseLargeBlock(void *data, std::size_t bytes);

} // namespace core
