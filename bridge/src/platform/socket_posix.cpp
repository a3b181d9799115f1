#include "platform/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "socket_shared.h"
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

// Waits until `fd` is ready for `events`. Returns 0, ETIMEDOUT, or an errno.
int wait_code(int fd, short events, Deadline deadline) {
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

// Waits until `fd` is ready for `events`, for a stream's read or write.
Status wait_for(int fd, short events, Deadline deadline) {
  return wait_status(wait_code(fd, events, deadline), ETIMEDOUT);
}

class SocketStream final : public ByteStream {
 public:
  explicit SocketStream(Fd fd) : fd_(std::move(fd)) {}

  Status write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EPIPE || error == ECONNRESET) {
        // The peer may have answered before it closed: the caller reads on.
        return BridgeError(os_error_text(error), ErrorKind::PeerClosed);
      }
      if (error != EAGAIN && error != EWOULDBLOCK) return BridgeError(os_error_text(error));
      if (Status ready = wait_for(fd_.get(), POLLOUT, deadline); !ready) return ready;
    }
    return {};
  }

  Result<size_t> read_some(char* buffer, size_t size, Deadline deadline) override {
    for (;;) {
      const ssize_t n = ::recv(fd_.get(), buffer, size, 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return BridgeError(os_error_text(errno));
      if (Status ready = wait_for(fd_.get(), POLLIN, deadline); !ready) return std::move(ready).error();
    }
  }

 private:
  Fd fd_;
};

// One address's attempt, bounded by `deadline`: the connected stream, or the
// system's error code.
ConnectAttempt connect_one(const addrinfo& ai, Deadline deadline) {
  Fd fd(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (fd.get() < 0) return errno;
  if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    const int rc = wait_code(fd.get(), POLLOUT, deadline);
    if (rc != 0) return rc;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    if (error != 0) return error;
  }
  const int one = 1;
  if (::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return errno;
  // The peer is the address connected to, unless that is unspecified
  // (0.0.0.0 or ::, which reach the loopback interface): then the system
  // says which. Each system call costs here, so none more is made.
  std::optional<TcpEnd> peer_end = tcp_end_of(ai.ai_addr);
  if (peer_end && peer_end->address == std::array<uint8_t, 16>{}) {
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) return errno;
    peer_end = tcp_end_of(reinterpret_cast<const sockaddr*>(&peer));
  }
  if (needs_owner_check(peer_end)) {
    sockaddr_storage ours{};
    socklen_t our_size = sizeof ours;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&ours), &our_size) != 0) return errno;
    if (auto refusal = loopback_peer_refusal(*peer_end, reinterpret_cast<const sockaddr*>(&ours))) {
      return std::move(*refusal);
    }
  }
  return std::make_unique<SocketStream>(std::move(fd));
}

std::string resolver_text(int rc, int system_error) {
  if (rc == EAI_SYSTEM) return os_error_text(system_error);
  return std::string("failed to lookup address information: ") + gai_strerror(rc);
}

// The resolver's answer for `host`, on the calling thread, however long it
// takes; with AI_NUMERICHOST in `flags`, at once, for an IP literal only.
Result<AddressList> lookup(const std::string& host, const std::string& service, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  int rc;
  do {
    rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  } while (rc == EAI_SYSTEM && errno == EINTR);
  // errno for EAI_SYSTEM is read here, on the resolving thread.
  if (rc != 0) return BridgeError(resolver_text(rc, errno));
  return AddressList(list, [](void* owned) { ::freeaddrinfo(static_cast<addrinfo*>(owned)); });
}

}  // namespace

Result<AddressList> resolve(const std::string& host, uint16_t port, Deadline deadline) {
  if (is_loopback_name(host)) return loopback_addresses<addrinfo>(port);
  std::string service = std::to_string(port);
  // An IP literal needs no resolver, so no thread is started for it.
  if (auto literal = lookup(host, service, AI_NUMERICHOST)) return literal;
  return resolve_until(host, port, deadline, [host, service = std::move(service)] {
    return lookup(host, service, /*flags=*/0);
  });
}

Result<std::unique_ptr<ByteStream>> connect_any(const AddressList& addresses, Deadline deadline) {
  return connect_each_address(
      static_cast<const addrinfo*>(addresses.system_list()), deadline,
      connect_one);
}

}  // namespace zandrel::platform
