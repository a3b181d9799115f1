// A connected, ordered byte stream (a TCP socket, or TLS over one) with
// deadlines. The HTTP client is written against this interface, so TLS slots
// in below it and tests can feed it from memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "core/error.h"

namespace zandrel {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The failure of an operation whose deadline passed first.
inline BridgeError deadline_passed() { return BridgeError("deadline passed", ErrorKind::TimedOut); }

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Writes every byte of `data`, or fails with the system's or the TLS
  // layer's text; a failure of kind TimedOut when the deadline passes first.
  virtual Status write_all(std::string_view data, Deadline deadline) = 0;

  // Reads at least one and at most `size` bytes into `buffer`; 0 means the
  // peer ended the stream. A failure of kind TimedOut when the deadline
  // passes first.
  virtual Result<size_t> read_some(char* buffer, size_t size, Deadline deadline) = 0;
};

}  // namespace zandrel
