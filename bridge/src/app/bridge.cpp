#include "app/bridge.h"

#include <cstdlib>

#include "app/config.h"
#include "app/forwarding_loop.h"
#include "app/probe.h"
#include "app/token.h"
#include "core/utf8.h"
#include "platform/env.h"
#include "platform/stdio.h"

namespace zandrel {

Status run_bridge() {
  BridgeConfig config;
  config.endpoint_url = endpoint_url_from(platform::read_env("ZANDREL_HTTP_URL"));
  if (auto checked = check_endpoint_suffix(config.endpoint_url); !checked) return checked;

  auto token = resolve_token();
  if (!token) return std::move(token).error();
  config.token = std::move(token).value();

  config.status_url = status_url_for(config.endpoint_url);
  if (auto probed = probe_application(config.status_url); !probed) return probed;

  // Standard input and output are touched only from here on, so a message the
  // client sent early waits unread until the probe has passed.
  auto input = platform::open_stdin();
  auto output = platform::open_stdout();
  return run_forwarding_loop(config, *input, *output);
}

void report_fatal(const BridgeError& error) {
  auto err = platform::open_stderr();
  // The chain repeats configured values and system texts as they are; their
  // control characters are escaped so that the report stays one line.
  (void)err->write("zandrel-mcp: " + escape_control_chars(error.full()) + "\n");
  (void)err->flush();
  std::exit(1);
}

}  // namespace zandrel
