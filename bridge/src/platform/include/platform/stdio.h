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

// Called first thing: notes which standard streams the process was started
// without and, where the system would hand their numbers to the next file
// or socket opened (POSIX descriptors 0 to 2), holds those numbers, so that
// no answer is ever written into a connection or a file the bridge opened.
void hold_standard_streams();

// Standard input. A process started without one reads it as ended input:
// there is no client to serve, so the bridge ends after its checks as when
// a client closes its input at once. When it is an interactive console
// (Windows), keyboard text is read as UTF-16 and handed out as UTF-8.
std::unique_ptr<InputSource> open_stdin();

// Standard output. Writing to a closed pipe fails with the system's error
// instead of ending the process. A process started without one fails its
// first write the same way (the system's error for a descriptor or handle
// that is not there): answers nobody can read must not let further messages
// go on to the application unseen. When it is an interactive console
// (Windows), text is written as UTF-16 and bytes that are not UTF-8 fail
// the flush.
std::unique_ptr<OutputSink> open_stdout();

// Standard error, on the same terms as standard output. Without one the
// fatal line is lost and the exit status alone tells of the failure:
// standard output belongs to the client's stream, and there is no other.
std::unique_ptr<OutputSink> open_stderr();

}  // namespace zandrel::platform
