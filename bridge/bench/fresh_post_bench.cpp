// The fresh-connection floor under Wine: the bridge's POST made with bare
// Winsock calls, each on a new connection with no-delay, read until the
// announced Content-Length has arrived. Timed inside the program, so the
// figure holds no process start.
//   fresh_post_bench.exe PORT SIZE COUNT
// Prints "median_ms <x>" for COUNT POSTs of SIZE bytes; asserts nothing.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The same JSON-RPC message as the bridge's benchmark sends: id, then
// padding up to `size` bytes.
std::string message(int id, size_t size) {
  const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
                           ",\"method\":\"tools/call\",\"params\":{\"pad\":\"";
  const std::string tail = "\"}}";
  const size_t pad = size > head.size() + tail.size() ? size - head.size() - tail.size() : 0;
  return head + std::string(pad, 'x') + tail;
}

std::string request(int port, const std::string& body) {
  return "POST /api/v1/mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUser-Agent: bench\r\nAccept: */*\r\nAuthorization: Bearer bench\r\n"
         "Content-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One POST on a fresh connection; false on any failure.
bool post_once(int port, const std::string& wire, std::vector<char>& buffer) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  for (size_t sent = 0; ok && sent < wire.size();) {
    const int n = send(s, wire.data() + sent, static_cast<int>(wire.size() - sent), 0);
    ok = n > 0;
    if (ok) sent += static_cast<size_t>(n);
  }
  std::string got;
  size_t need = std::string::npos;
  while (ok && (need == std::string::npos || got.size() < need)) {
    const int n = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
    ok = n > 0;
    if (!ok) break;
    got.append(buffer.data(), static_cast<size_t>(n));
    if (need == std::string::npos) {
      const size_t end = got.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const size_t at = got.find("Content-Length: ");
      if (at == std::string::npos || at > end) break;
      need = end + 4 + std::strtoull(got.c_str() + at + 16, nullptr, 10);
    }
  }
  closesocket(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fresh_post_bench PORT SIZE COUNT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const size_t size = std::strtoull(argv[2], nullptr, 10);
  const int count = std::atoi(argv[3]);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<char> buffer(64 * 1024);
  std::vector<double> ms;
  for (int i = 1; i <= count; i++) {
    const std::string wire = request(port, message(i, size));
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    if (!post_once(port, wire, buffer)) {
      std::fprintf(stderr, "POST %d failed (WSA error %d)\n", i, WSAGetLastError());
      return 1;
    }
    QueryPerformanceCounter(&t1);
    ms.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("median_ms %.4f\n", ms[ms.size() / 2]);
  WSACleanup();
  return 0;
}
