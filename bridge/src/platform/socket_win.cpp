#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "socket_shared.h"
#include "platform/os_error.h"
#include "platform/utf16.h"

namespace zandrel::platform {
namespace {

// Winsock is started once for the process and left running until it ends.
int ensure_winsock() {
  static const int rc = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return rc;
}

class Socket {
 public:
  explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
  Socket(Socket&& other) noexcept : s_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      s_ = other.release();
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { reset(); }

  SOCKET get() const { return s_; }
  SOCKET release() {
    const SOCKET s = s_;
    s_ = INVALID_SOCKET;
    return s;
  }
  void reset() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_;
};

// Waits until `s` is ready for `events`. Returns 0, WSAETIMEDOUT, or a
// Winsock error.
int wait_code(SOCKET s, short events, Deadline deadline) {
  for (;;) {
    const int ms = millis_until(deadline);
    if (ms == 0) return WSAETIMEDOUT;
    WSAPOLLFD p{s, events, 0};
    const int n = ::WSAPoll(&p, 1, ms);
    if (n > 0) return 0;
    if (n == 0) continue;
    const int error = ::WSAGetLastError();
    if (error != WSAEINTR) return error;
  }
}

// Waits for a pending connect. select() rather than WSAPoll: WSAPoll does not
// report a refused connection on every Windows version, select's error set does.
int wait_for_connect(SOCKET s, Deadline deadline) {
  for (;;) {
    const int ms = millis_until(deadline);
    if (ms == 0) return WSAETIMEDOUT;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int n = ::select(/*nfds=*/0, /*readfds=*/nullptr, &writable, &failed, &tv);
    if (n == SOCKET_ERROR) {
      const int error = ::WSAGetLastError();
      if (error == WSAEINTR) continue;
      return error;
    }
    if (n == 0) continue;
    if (FD_ISSET(s, &writable)) return 0;
    int error = 0;
    int len = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0) {
      return ::WSAGetLastError();
    }
    return error;
  }
}

// Waits until `s` is ready for `events`, for a stream's read or write.
Status wait_for(SOCKET s, short events, Deadline deadline) {
  return wait_status(wait_code(s, events, deadline), WSAETIMEDOUT);
}

// Each Winsock call is a round trip to the system (under Wine, to its
// server: 0.06 to 0.3 ms each), so the stream makes as few as the exchange
// allows.
class SocketStream final : public ByteStream {
 public:
  explicit SocketStream(Socket s) : s_(std::move(s)) {}

  Status write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      const int chunk = data.size() > INT_MAX ? INT_MAX : static_cast<int>(data.size());
      const int n = ::send(s_.get(), data.data(), chunk, 0);
      if (n != SOCKET_ERROR) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      const int error = ::WSAGetLastError();
      if (error == WSAEINTR) continue;
      if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN) {
        // The peer may have answered before it closed: the caller reads on.
        return BridgeError(os_error_text(error), ErrorKind::PeerClosed);
      }
      if (error != WSAEWOULDBLOCK) return BridgeError(os_error_text(error));
      if (Status ready = wait_for(s_.get(), POLLWRNORM, deadline); !ready) return ready;
    }
    answer_pending_ = true;
    return {};
  }

  Result<size_t> read_some(char* buffer, size_t size, Deadline deadline) override {
    const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    // Right after a request, the answer cannot have come yet: waiting first
    // spares a read that would only say so.
    if (answer_pending_) {
      answer_pending_ = false;
      if (Status ready = wait_for(s_.get(), POLLRDNORM, deadline); !ready) {
        return std::move(ready).error();
      }
    }
    for (;;) {
      const int n = ::recv(s_.get(), buffer, chunk, 0);
      if (n != SOCKET_ERROR) return static_cast<size_t>(n);
      const int error = ::WSAGetLastError();
      if (error == WSAEINTR) continue;
      if (error != WSAEWOULDBLOCK) return BridgeError(os_error_text(error));
      if (Status ready = wait_for(s_.get(), POLLRDNORM, deadline); !ready) {
        return std::move(ready).error();
      }
    }
  }

 private:
  Socket s_;
  bool answer_pending_ = false;  // written since the last read
};

// One address's attempt, bounded by `deadline`: the connected stream, or the
// system's error code.
ConnectAttempt connect_one(const ADDRINFOW& ai, Deadline deadline) {
  Socket s(::WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, /*lpProtocolInfo=*/nullptr,
                        /*g=*/0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (s.get() == INVALID_SOCKET) return ::WSAGetLastError();
  u_long non_blocking = 1;
  if (::ioctlsocket(s.get(), FIONBIO, &non_blocking) != 0) return ::WSAGetLastError();
  if (::connect(s.get(), ai.ai_addr, static_cast<int>(ai.ai_addrlen)) != 0) {
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) return error;
    const int rc = wait_for_connect(s.get(), deadline);
    if (rc != 0) return rc;
  }
  // The peer is the address connected to: Windows refuses to connect to an
  // unspecified address (0.0.0.0, ::) with WSAEADDRNOTAVAIL, so no other
  // address can stand for the loopback interface. Each Winsock call costs
  // (see SocketStream; getsockname about 75 us under Wine), so only our own
  // end is asked for, and only when it is needed. Asked before any
  // option is set: under Wine our own end then still shows no process, from
  // which peer_owner() learns that the system names none (peer_owner_win.cpp).
  if (const std::optional<TcpEnd> peer_end = tcp_end_of(ai.ai_addr); needs_owner_check(peer_end)) {
    sockaddr_storage ours{};
    int our_size = sizeof ours;
    if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&ours), &our_size) != 0) {
      return ::WSAGetLastError();
    }
    if (auto refusal = loopback_peer_refusal(*peer_end, reinterpret_cast<const sockaddr*>(&ours))) {
      return std::move(*refusal);
    }
  }
  const BOOL one = TRUE;
  if (::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                   sizeof one) != 0) {
    return ::WSAGetLastError();
  }
  return std::make_unique<SocketStream>(std::move(s));
}

// The resolver's answer for `host`, on the calling thread, however long it
// takes; with AI_NUMERICHOST in `flags`, at once, for an IP literal only.
Result<AddressList> lookup(const std::wstring& host, const std::wstring& service, int flags) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  ADDRINFOW* list = nullptr;
  const int rc = ::GetAddrInfoW(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return BridgeError(os_error_text(rc));
  return AddressList(list, [](void* owned) { ::FreeAddrInfoW(static_cast<ADDRINFOW*>(owned)); });
}

}  // namespace

Result<AddressList> resolve(const std::string& host, uint16_t port, Deadline deadline) {
  if (const int rc = ensure_winsock(); rc != 0) return BridgeError(os_error_text(rc));
  if (is_loopback_name(host)) return loopback_addresses<ADDRINFOW>(port);
  std::wstring wide_host = utf8_to_utf16_lossy(host);
  std::wstring service = std::to_wstring(port);
  // An IP literal needs no resolver, so no thread is started for it.
  if (auto literal = lookup(wide_host, service, AI_NUMERICHOST)) return literal;
  return resolve_until(host, port, deadline, [wide_host = std::move(wide_host), service = std::move(service)] {
    return lookup(wide_host, service, /*flags=*/0);
  });
}

Result<std::unique_ptr<ByteStream>> connect_any(const AddressList& addresses, Deadline deadline) {
  return connect_each_address(
      static_cast<const ADDRINFOW*>(addresses.system_list()), deadline,
      connect_one);
}

}  // namespace zandrel::platform
