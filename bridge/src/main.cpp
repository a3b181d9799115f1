// zandrel_mcp: the agent bridge. An MCP client starts it with pipes on its
// standard input and output; it takes no arguments.
#include "app/bridge.h"
#include "platform/allocator.h"
#include "platform/stdio.h"

#include <new>

int main() {
  zandrel::platform::hold_standard_streams();
  zandrel::platform::keep_freed_memory_for_reuse();
  zandrel::Status result;
  try {
    result = zandrel::run_bridge();
  } catch (const std::bad_alloc&) {
    // Outside a forward (an input line of more bytes than memory holds, say)
    // the bridge cannot go on; it ends with its fatal line, not an abort.
    result = zandrel::BridgeError(zandrel::OUT_OF_MEMORY);
  }
  if (!result) zandrel::report_fatal(result.error());
  return 0;
}
