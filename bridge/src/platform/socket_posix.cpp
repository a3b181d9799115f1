#include "platform/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "connect_each_address.h"
#include "platform/deadline_call.h"
#include "platform/os_error.h"

namespace zandrel::platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Milliseconds left before `deadline`, rounded up so that a wait never ends
// just before the deadline and spins; 0 when it has passed.
int millis_until(Deadline deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Waits until `fd` is ready for `events`. Returns 0, ETIMEDOUT, or an errno.
int wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    const int ms = millis_until(deadline);
    if (ms == 0) return ETIMEDOUT;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms);
    if (n > 0) return 0;
    if (n == 0) continue;  // re-check the clock; poll may wake a little early
    if (errno != EINTR) return errno;
  }
}

class SocketStream final : public ByteStream {
 public:
  explicit SocketStream(Fd fd) : fd_(std::move(fd)) {}

  std::optional<IoError> write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return IoError{IoError::Kind::Os, os_error_text(errno)};
      const int rc = wait_for(fd_.get(), POLLOUT, deadline);
      if (rc == ETIMEDOUT) return IoError{IoError::Kind::TimedOut, {}};
      if (rc != 0) return IoError{IoError::Kind::Os, os_error_text(rc)};
    }
    return std::nullopt;
  }

  std::variant<size_t, IoError> read_some(char* buffer, size_t size, Deadline deadline) override {
    for (;;) {
      const ssize_t n = ::recv(fd_.get(), buffer, size, 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return IoError{IoError::Kind::Os, os_error_text(errno)};
      const int rc = wait_for(fd_.get(), POLLIN, deadline);
      if (rc == ETIMEDOUT) return IoError{IoError::Kind::TimedOut, {}};
      if (rc != 0) return IoError{IoError::Kind::Os, os_error_text(rc)};
    }
  }

 private:
  Fd fd_;
};

// One connection attempt, bounded by `deadline`. Returns the socket or an errno.
std::variant<Fd, int> connect_one(const addrinfo& ai, Deadline deadline) {
  Fd fd(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (fd.get() < 0) return errno;
  if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    const int rc = wait_for(fd.get(), POLLOUT, deadline);
    if (rc != 0) return rc;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    if (error != 0) return error;
  }
  const int one = 1;
  if (::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return errno;
  return fd;
}

// What the resolver gave: its address list, owned, or its failure.
struct Resolved {
  struct Free {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
  };
  std::unique_ptr<addrinfo, Free> list;
  int rc = 0;
  int system_error = 0;  // errno for EAI_SYSTEM, taken on the resolving thread
};

// The resolver's answer, on the calling thread, however long it takes.
// With AI_NUMERICHOST in `flags` only an address literal resolves, at once.
Resolved resolve_blocking(const std::string& host, const std::string& service, int flags = 0) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  Resolved resolved;
  do {
    resolved.rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  } while (resolved.rc == EAI_SYSTEM && errno == EINTR);
  if (resolved.rc == EAI_SYSTEM) resolved.system_error = errno;
  resolved.list.reset(list);
  return resolved;
}

std::string resolver_text(const Resolved& resolved) {
  if (resolved.rc == EAI_SYSTEM) return os_error_text(resolved.system_error);
  return std::string("failed to lookup address information: ") + gai_strerror(resolved.rc);
}

// Each resolved address in turn, within `deadline`.
std::variant<std::unique_ptr<ByteStream>, ConnectFailure> connect_to(const Resolved& resolved,
                                                                     Deadline deadline) {
  return connect_each_address(
      resolved.list.get(), deadline,
      [](const addrinfo& ai, Deadline attempt_deadline) -> ConnectAttempt {
        auto result = connect_one(ai, attempt_deadline);
        if (auto* fd = std::get_if<Fd>(&result)) {
          return std::unique_ptr<ByteStream>(new SocketStream(std::move(*fd)));
        }
        return std::get<int>(result);
      });
}

}  // namespace

std::variant<std::unique_ptr<ByteStream>, ConnectFailure> connect_tcp(const std::string& host,
                                                                      uint16_t port,
                                                                      Deadline deadline) {
  const std::string service = std::to_string(port);
  // An address literal asks no resolver, so it cannot hang and needs no
  // thread to be given up on; starting one would cost every message more
  // than its whole connection to a local endpoint.
  if (Resolved literal = resolve_blocking(host, service, AI_NUMERICHOST); literal.rc == 0) {
    return connect_to(literal, deadline);
  }
  auto answer = call_until<Resolved>(deadline, [host, service] { return resolve_blocking(host, service); });
  if (std::holds_alternative<DeadlinePassed>(answer)) {
    return ConnectFailure{ConnectFailure::Kind::Resolve, RESOLVE_TIMED_OUT};
  }
  if (auto* not_started = std::get_if<CallNotStarted>(&answer)) {
    return ConnectFailure{ConnectFailure::Kind::Resolve, not_started->text};
  }
  const Resolved& resolved = std::get<Resolved>(answer);
  if (resolved.rc != 0) return ConnectFailure{ConnectFailure::Kind::Resolve, resolver_text(resolved)};
  return connect_to(resolved, deadline);
}

}  // namespace zandrel::platform
