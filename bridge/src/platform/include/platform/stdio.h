// The process's standard input and output as raw byte streams: no newline
// translation and no stop at any byte, on every platform. The forwarding loop
// is written against InputSource / OutputSink so tests can feed it from memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/error.h"

namespace zandrel::platform {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Reads at most `size` bytes; 0 means the input has ended. An interrupted
  // read is retried inside.
  virtual Result<size_t> read(char* buffer, size_t size) = 0;
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Queues `data`; it reaches the reader at the latest with flush().
  virtual Status write(std::string_view data) = 0;
  virtual Status flush() = 0;
};

// Standard input. A process without one reads as ended input. When it is an
// interactive console (Windows), keyboard text is read as UTF-16 and handed
// out as UTF-8.
std::unique_ptr<InputSource> open_stdin();

// Standard output. Writing to a closed pipe fails with the system's error
// instead of ending the process. A process without one discards the output.
// When it is an interactive console (Windows), text is written as UTF-16 and
// bytes that are not UTF-8 fail the flush.
std::unique_ptr<OutputSink> open_stdout();

// Standard error, on the same terms as standard output.
std::unique_ptr<OutputSink> open_stderr();

}  // namespace zandrel::platform
