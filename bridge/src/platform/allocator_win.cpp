#include "platform/allocator.h"

namespace zandrel::platform {

// The Windows heap keeps freed blocks below its own large-block size for
// reuse already.
void keep_freed_memory_for_reuse() {}

}  // namespace zandrel::platform
