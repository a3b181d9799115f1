// How the process's memory allocator treats freed memory.
#pragma once

#include <cstddef>

namespace zandrel::platform {

// The most freed memory kept for reuse, on every system.
inline constexpr std::size_t KEPT_FREED_MEMORY_LIMIT = std::size_t{32} * 1024 * 1024;

// Every message allocates its line, its request and its reply afresh and
// frees them when it is answered. Left to itself, the allocator (the C
// library's, or the Windows heap) gives freed memory above a small threshold
// back to the system at once, so each message of 100 KB or more faults its
// pages in again; with this, freed memory stays with the process for the next
// message (up to a bound), which leaves the peak unchanged. Called once, at
// start.
void keep_freed_memory_for_reuse();

}  // namespace zandrel::platform
