#include "platform/allocator.h"

#include <malloc.h>

namespace zandrel::platform {

void keep_freed_memory_for_reuse() {
  // Blocks up to 16 MiB come from the heap rather than from a mapping of
  // their own (which is unmapped when freed), and up to 32 MiB of free memory
  // at the heap's top is kept rather than returned.
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(KEPT_FREED_MEMORY_LIMIT));
}

}  // namespace zandrel::platform
