/*
 * Implements the tests' socket calls on Winsock, keeping the same results as the header promises.
 * The functions that create a socket start Winsock first; the others work on a socket one of those
 * has made. SOCKET handles are cast to the signed TestSocket on the way out and back again on the
 * way in, with INVALID_SOCKET turned into kNoSocket.
 */
#include "support/test_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zandrel::testing {
namespace {

void ensure_winsock() {
  // Winsock must be started before other socket calls; a static local runs this once, even when
  // several threads arrive together.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

}  // namespace

TestSocket listen_loopback(uint16_t& port, int backlog) {
  ensure_winsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  // Binding to port 0 lets the system choose a free port, which getsockname then reads back.
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, backlog) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return kNoSocket;
  }
  port = ntohs(addr.sin_port);
  return static_cast<TestSocket>(s);
}

TestSocket listen_loopback_v6(uint16_t port) {
  ensure_winsock();
  const SOCKET s = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  // The address ::1 is fifteen zero bytes followed by a one; the initializer has already cleared
  // the rest.
  addr.sin6_addr.s6_addr[15] = 1;
  addr.sin6_port = htons(port);
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, 16) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return kNoSocket;
  }
  return static_cast<TestSocket>(s);
}

TestSocket connect_loopback(uint16_t port) {
  ensure_winsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (s != INVALID_SOCKET) ::closesocket(s);
    return kNoSocket;
  }
  return static_cast<TestSocket>(s);
}

TestSocket accept_one(TestSocket listener, int wait_ms) {
  WSAPOLLFD p{static_cast<SOCKET>(listener), POLLRDNORM, 0};
  // Both a timeout (0) and a failure (SOCKET_ERROR) differ from 1, so either ends here without a
  // call to accept, which could block.
  if (::WSAPoll(&p, 1, wait_ms) != 1) return kNoSocket;
  const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<TestSocket>(s);
}

long receive(TestSocket s, char* buffer, size_t size, int wait_ms) {
  WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
  const int ready = ::WSAPoll(&p, 1, wait_ms);
  if (ready == 0) return -2;
  if (ready < 0) return -1;
  const int n = ::recv(static_cast<SOCKET>(s), buffer, static_cast<int>(size), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

bool send_all(TestSocket s, std::string_view data) {
  while (!data.empty()) {
    const int n = ::send(static_cast<SOCKET>(s), data.data(), static_cast<int>(data.size()), 0);
    if (n <= 0) return false;
    // Drops what was sent, so a partial send resumes at the first unsent byte.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void close_socket(TestSocket s) {
  // kNoSocket is accepted and ignored, which lets unused_port pass on the result of a listen that
  // failed.
  if (s != kNoSocket) ::closesocket(static_cast<SOCKET>(s));
}

uint16_t unused_port() {
  uint16_t port = 0;
  close_socket(listen_loopback(port));
  return port;
}

}  // namespace zandrel::testing
