#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace post_socket {
using Socket = int;
constexpr Socket kInvalid = -1;
inline bool start() { return true; }
inline Socket open_tcp() { return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
inline void set_no_delay(Socket s) {
  int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
inline bool connect_loopback(Socket s, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}
// MSG_NOSIGNAL makes a send to a closed peer return -1 with EPIPE; without it SIGPIPE would end
// the process.
inline long send_some(Socket s, const char* data, size_t size) { return ::send(s, data, size, MSG_NOSIGNAL); }
inline long recv_some(Socket s, char* buffer, size_t size) { return ::recv(s, buffer, size, 0); }
inline void close(Socket s) { ::close(s); }
inline int last_error() { return errno; }
}  // namespace post_socket
