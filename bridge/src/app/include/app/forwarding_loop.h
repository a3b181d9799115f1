// The forwarding loop: one MCP message per input line, forwarded to the
// application, its answer (or an error reply) written as one output line,
// strictly one message at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.h"
#include "app/exchange.h"
#include "core/error.h"
#include "platform/byte_buffer.h"
#include "platform/stdio.h"

namespace zandrel {

// Splits the input into messages. Only a line feed ends a line; a last line
// without one still counts. Reads through a buffer of 8 KiB; a line
// gathers in a block that grows in place (platform::ByteBuffer), and it is
// the message that is forwarded, so a line of many megabytes is held once.
class MessageReader {
 public:
  explicit MessageReader(platform::InputSource& input) : input_(input) {}

  // The next message: a line that is valid UTF-8, without its trailing run of
  // carriage returns and line feeds; blank lines are skipped. Nothing at the
  // end of input. Fails with "stream did not contain valid UTF-8" or the
  // system's text for a failed read.
  Result<std::optional<platform::ByteBuffer>> read_message();

 private:
  // Appends the next line, line feed included, to `line`. False at the end
  // of input with nothing read.
  Result<bool> read_line(platform::ByteBuffer& line);

  platform::InputSource& input_;
  char buffer_[8192];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Writes `bytes` unchanged, one line feed, and flushes. Fails without
// writing anything when `bytes` holds a line feed ("response body contains
// raw newline — violates MCP stdio spec"), or with the system's text when
// writing fails.
Status write_message(platform::OutputSink& output, std::string_view bytes);

using Forwarder = std::function<Result<ForwardOutcome>(std::string_view message)>;

// Runs until the input ends (success) or a read or write fails (the error).
// A failed forward is answered with an error reply and the loop goes on.
Status run_forwarding_loop(platform::InputSource& input, platform::OutputSink& output,
                           const Forwarder& forward);

// The loop with forward_message() to config.endpoint_url.
Status run_forwarding_loop(const BridgeConfig& config, platform::InputSource& input,
                           platform::OutputSink& output);

}  // namespace zandrel
