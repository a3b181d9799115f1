#include "app/forwarding_loop.h"

#include <cstring>
#include <new>

#include "app/error_reply.h"
#include "core/utf8.h"

namespace zandrel {

Result<bool> MessageReader::read_line(platform::ByteBuffer& line) {
  bool any = false;
  for (;;) {
    if (begin_ == end_) {
      auto read = input_.read(buffer_, sizeof buffer_);
      if (!read) return std::move(read).error();
      const size_t n = read.value();
      if (n == 0) return any;
      begin_ = 0;
      end_ = n;
    }
    any = true;
    const char* start = buffer_ + begin_;
    const size_t available = end_ - begin_;
    if (const void* lf = std::memchr(start, '\n', available)) {
      const size_t take = static_cast<size_t>(static_cast<const char*>(lf) - start) + 1;
      if (!line.append({start, take})) throw std::bad_alloc();
      begin_ += take;
      return true;
    }
    if (!line.append({start, available})) throw std::bad_alloc();
    begin_ = end_;
  }
}

Result<std::optional<platform::ByteBuffer>> MessageReader::read_message() {
  for (;;) {
    platform::ByteBuffer line;
    auto got = read_line(line);
    if (!got) return std::move(got).error();
    if (!got.value()) return std::optional<platform::ByteBuffer>();
    if (!is_valid_utf8(line.view())) return BridgeError("stream did not contain valid UTF-8");
    const size_t keep = line.view().find_last_not_of("\r\n");
    if (keep == std::string_view::npos) continue;  // a blank line is no message
    line.truncate(keep + 1);
    return std::optional<platform::ByteBuffer>(std::move(line));
  }
}

namespace {

// Ends a line written to the agent and hands it over.
Status end_message(platform::OutputSink& output) {
  if (Status written = output.write("\n"); !written) return written;
  return output.flush();
}

}  // namespace

Status write_message(platform::OutputSink& output, std::string_view bytes) {
  if (bytes.find('\n') != std::string_view::npos) {
    return BridgeError("response body contains raw newline \xE2\x80\x94 violates MCP stdio spec");
  }
  if (Status written = output.write(bytes); !written) return written;
  return end_message(output);
}

namespace {

// The error reply to a refused forward, written as it is made: its text
// (the answer's body escaped) is never held whole beside the body. One that
// memory cannot prepare is answered by its status alone, as a body too
// large to read is.
Status write_refused(platform::OutputSink& output, std::string_view message,
                     const ForwardOutcome& refused) {
  Status written;
  try {
    written = write_refused_reply(message, refused.status, refused.body.view(),
                                  [&output](std::string_view piece) { return output.write(piece); });
  } catch (const std::bad_alloc&) {
    const BridgeError status_alone(backend_status_message(refused.status));
    return write_message(output, build_error_reply(message, status_alone));
  }
  if (!written) return written;
  return end_message(output);
}

// The forward's result; memory running out inside it fails that forward
// alone, and the loop answers it with an error reply like any other failure.
Result<ForwardOutcome> forward_guarded(const Forwarder& forward, std::string_view message) {
  try {
    return forward(message);
  } catch (const std::bad_alloc&) {
    return BridgeError(OUT_OF_MEMORY);
  }
}

}  // namespace

Status run_forwarding_loop(platform::InputSource& input, platform::OutputSink& output,
                           const Forwarder& forward) {
  MessageReader reader(input);
  for (;;) {
    auto message = reader.read_message();
    if (!message) return std::move(message).error();
    if (!message.value()) return {};
    // The line as read is the message forwarded: no copy of it is made.
    const std::string_view text = message.value()->view();

    auto outcome = forward_guarded(forward, text);
    Status written;
    if (!outcome) {
      written = write_message(output, build_error_reply(text, outcome.error()));
    } else if (outcome.value().kind == ForwardOutcome::Kind::Reply) {
      written = write_message(output, outcome.value().body.view());
    } else if (outcome.value().kind == ForwardOutcome::Kind::Refused) {
      written = write_refused(output, text, outcome.value());
    }
    if (!written) return written;
  }
}

Status run_forwarding_loop(const BridgeConfig& config, platform::InputSource& input,
                           platform::OutputSink& output) {
  return run_forwarding_loop(input, output, [&config](std::string_view message) {
    return forward_message(config, message);
  });
}

}  // namespace zandrel
