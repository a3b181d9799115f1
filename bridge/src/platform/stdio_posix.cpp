#include "platform/stdio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "buffered_output.h"
#include "platform/os_error.h"

namespace zandrel::platform {
namespace {

// Which of descriptors 0 to 2 the process was started without
// (hold_standard_streams).
bool started_without[3] = {false, false, false};

// A standard stream may come in non-blocking mode: the mode belongs to the
// open pipe, which the agent host shares with the bridge, and a Node
// launcher that touches its own process.stdin sets it. A read that finds no
// data, or a write that finds the pipe full, then fails with EAGAIN instead
// of waiting; so the bridge waits here for the descriptor to become ready,
// for as long as a blocking read or write would, and tries again. (The
// Windows build's pipes have no such mode: stdio_win.cpp reads and writes
// them blocking.) Returns 0, or the errno of a failed wait.
int wait_ready(int fd, short events) {
  for (;;) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, -1) >= 0) return 0;  // ready, or an error the next call reports
    if (errno != EINTR) return errno;
  }
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

class FdInput final : public InputSource {
 public:
  Result<size_t> read(char* buffer, size_t size) override {
    if (started_without[STDIN_FILENO]) return size_t{0};
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (!would_block(errno)) return BridgeError(os_error_text(errno));
      if (const int failed = wait_ready(STDIN_FILENO, POLLIN); failed != 0) {
        return BridgeError(os_error_text(failed));
      }
    }
  }
};

class FdOutput final : public BufferedOutput {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}

 private:
  Status deliver(std::string_view rest) override {
    if (started_without[fd_] && !rest.empty()) return BridgeError(os_error_text(EBADF));
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n >= 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      // A full pipe is waited out, so a line goes out whole.
      if (!would_block(errno)) return BridgeError(os_error_text(errno));
      if (const int failed = wait_ready(fd_, POLLOUT); failed != 0) {
        return BridgeError(os_error_text(failed));
      }
    }
    return {};
  }

  int fd_;
};

}  // namespace

void hold_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    started_without[fd] = true;
    // The lowest free descriptor, so this one: the lower ones are held.
    (void)::open("/dev/null", O_RDWR | O_CLOEXEC);
  }
}

std::unique_ptr<InputSource> open_stdin() { return std::make_unique<FdInput>(); }

std::unique_ptr<OutputSink> open_stdout() {
  // A reader that goes away must surface as a write error (EPIPE), not as a
  // signal that ends the process without its fatal line.
  (void)::signal(SIGPIPE, SIG_IGN);  // fails only for a signal that does not exist
  return std::make_unique<FdOutput>(STDOUT_FILENO);
}

std::unique_ptr<OutputSink> open_stderr() {
  (void)::signal(SIGPIPE, SIG_IGN);  // fails only for a signal that does not exist
  return std::make_unique<FdOutput>(STDERR_FILENO);
}

}  // namespace zandrel::platform
