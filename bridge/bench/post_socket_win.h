#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace post_socket {
using Socket = SOCKET;
constexpr Socket kInvalid = INVALID_SOCKET;
inline bool start() {
  WSADATA wsa;
  return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}
inline Socket open_tcp() { return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
inline void set_no_delay(Socket s) {
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}
inline bool connect_loopback(Socket s, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}
inline long send_some(Socket s, const char* data, size_t size) {
  return ::send(s, data, static_cast<int>(size), 0);
}
inline long recv_some(Socket s, char* buffer, size_t size) {
  return ::recv(s, buffer, static_cast<int>(size), 0);
}
// A SOCKET is not a C runtime file descriptor, so closesocket has to release it.
inline void close(Socket s) { ::closesocket(s); }
inline int last_error() { return WSAGetLastError(); }
}  // namespace post_socket
