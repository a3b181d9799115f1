#include "platform/stdio.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "buffered_output.h"
#include "platform/os_error.h"

namespace zandrel::platform {
namespace {

class FdInput final : public InputSource {
 public:
  Result<size_t> read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EBADF) return size_t{0};  // no standard input at all
      return BridgeError(os_error_text(errno));
    }
  }
};

class FdOutput final : public BufferedOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}

 private:
  Status deliver(std::string_view rest) override {
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n >= 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EBADF) break;  // no such stream at all: discard
      return BridgeError(os_error_text(errno));
    }
    return {};
  }

  int fd_;
};

}  // namespace

std::unique_ptr<InputSource> open_stdin() { return std::make_unique<FdInput>(); }

std::unique_ptr<OutputSink> open_stdout() {
  // A reader that goes away must surface as a write error (EPIPE), not as a
  // signal that ends the process without its fatal line.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<FdOutput>(STDOUT_FILENO);
}

std::unique_ptr<OutputSink> open_stderr() {
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<FdOutput>(STDERR_FILENO);
}

}  // namespace zandrel::platform
