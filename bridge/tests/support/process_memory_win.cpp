#include <windows.h>

#include "support/process_memory.h"

namespace zandrel::testing {

// Region by region: Wine reports no private bytes of its own.
size_t held_memory_bytes() {
  size_t committed = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return committed;
}

}  // namespace zandrel::testing
