/*
 * Implements the tests' socket calls on POSIX sockets, with descriptors carried as TestSocket
 * values. Accepting and receiving first wait in poll, which is where their time limits apply. A
 * function that opens a socket and then fails closes it before returning kNoSocket, so the caller
 * owns exactly what it is given and ends it with close_socket.
 */
#include "support/test_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zandrel::testing {

TestSocket listen_loopback(uint16_t& port, int backlog) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in `addr` is still 0, which makes bind pick a free one; getsockname then writes the
  // chosen port back into `addr`.
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s, backlog) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s >= 0) ::close(s);
    return kNoSocket;
  }
  port = ntohs(addr.sin_port);
  return s;
}

TestSocket listen_loopback_v6(uint16_t port) {
  const int s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  addr.sin6_port = htons(port);
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0) {
    if (s >= 0) ::close(s);
    return kNoSocket;
  }
  return s;
}

TestSocket connect_loopback(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (s >= 0) ::close(s);
    return kNoSocket;
  }
  return s;
}

TestSocket accept_one(TestSocket listener, int wait_ms) {
  pollfd p{static_cast<int>(listener), POLLIN, 0};
  if (::poll(&p, 1, wait_ms) != 1) return kNoSocket;
  const int s = ::accept(static_cast<int>(listener), nullptr, nullptr);
  return s < 0 ? kNoSocket : s;
}

long receive(TestSocket s, char* buffer, size_t size, int wait_ms) {
  pollfd p{static_cast<int>(s), POLLIN, 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready == 0) return -2;
  if (ready < 0) return -1;
  // Passes on recv's own 0 for a closed peer and -1 for an error, which leaves -2 to mean a
  // timeout alone.
  return static_cast<long>(::recv(static_cast<int>(s), buffer, size, 0));
}

bool send_all(TestSocket s, std::string_view data) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL, a peer that has gone away would raise SIGPIPE, which by default ends
    // the test process.
    const ssize_t n = ::send(static_cast<int>(s), data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    // send may take only a part: after 300 of 1000 bytes the loop goes on with the other 700.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void close_socket(TestSocket s) {
  if (s != kNoSocket) ::close(static_cast<int>(s));
}

uint16_t unused_port() {
  uint16_t port = 0;
  close_socket(listen_loopback(port));
  return port;
}

}  // namespace zandrel::testing
