// How much memory the test's own process holds from the system, for tests
// of what an allocation is allowed to take.
#pragma once

#include <cstddef>

namespace zandrel::testing {

// On Windows the committed private memory (what an allocation commits,
// whether or not it is written); elsewhere the size of the address space
// the process has mapped (where a large allocation is a mapping of its own,
// its pages only used once written).
size_t held_memory_bytes();

}  // namespace zandrel::testing
