#include "platform/stdio.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"

namespace zandrel::platform {
namespace {

class FdInput final : public InputSource {
 public:
  std::variant<size_t, IoError> read(char* buffer, size_t size) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EBADF) return size_t{0};  // no standard input at all
      return IoError{IoError::Kind::Os, os_error_text(errno)};
    }
  }
};

class FdOutput final : public OutputSink {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}

  std::optional<IoError> write(std::string_view data) override {
    pending_.append(data);
    return std::nullopt;
  }

  std::optional<IoError> flush() override {
    std::string_view rest = pending_;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n >= 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EBADF) break;  // no such stream at all: discard
      const int error = errno;
      pending_.clear();
      return IoError{IoError::Kind::Os, os_error_text(error)};
    }
    pending_.clear();
    return std::nullopt;
  }

 private:
  int fd_;
  std::string pending_;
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
