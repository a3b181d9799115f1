// zandrel_mcp: the agent bridge. An MCP client starts it with pipes on its
// standard input and output; it takes no arguments.
#include "app/bridge.h"
#include "platform/allocator.h"

int main() {
  zandrel::platform::keep_freed_memory_for_reuse();
  auto result = zandrel::run_bridge();
  if (!result) zandrel::report_fatal(result.error());
  return 0;
}
