// A connected, ordered byte stream (a TCP socket, or TLS over one) with
// deadlines. The HTTP client is written against this interface, so TLS slots
// in below it and tests can feed it from memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zandrel {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct IoError {
  enum class Kind {
    TimedOut,  // the deadline passed
    Os,        // a system call failed; text is os_error_text()
    Tls,       // the TLS layer failed; text says which check or step
  };
  Kind kind = Kind::Os;
  std::string text;
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Writes every byte of `data`, or fails; fails with TimedOut when the
  // deadline passes first.
  virtual std::optional<IoError> write_all(std::string_view data, Deadline deadline) = 0;

  // Reads at least one and at most `size` bytes into `buffer`; 0 means the
  // peer ended the stream. Fails with TimedOut when the deadline passes first.
  virtual std::variant<size_t, IoError> read_some(char* buffer, size_t size,
                                                  Deadline deadline) = 0;
};

}  // namespace zandrel
