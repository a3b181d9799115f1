// The bridge from start to end: configuration, token, probe, then the
// forwarding loop until standard input ends.
#pragma once

#include "core/error.h"

namespace zandrel {

// Settles the endpoint, checks its suffix, obtains the token, derives the
// status URL, probes the application and runs the forwarding loop on
// standard input and output. The first failure ends it and is returned.
Status run_bridge();

// Writes "zandrel-mcp: {full chain}" and a line feed to standard error, the
// chain's control characters escaped (escape_control_chars), and ends the
// process with status 1.
[[noreturn]] void report_fatal(const BridgeError& error);

}  // namespace zandrel
