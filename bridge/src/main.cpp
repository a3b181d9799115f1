// zandrel_mcp: the agent bridge. An MCP client starts it with pipes on its
// standard input and output; it takes no arguments.
#include "app/bridge.h"

int main() {
  auto result = zandrel::run_bridge();
  if (!result) zandrel::report_fatal(result.error());
  return 0;
}
