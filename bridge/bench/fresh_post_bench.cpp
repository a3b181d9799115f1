// The fresh-connection floor: the bridge's POST made with bare blocking
// socket calls (BSD sockets, or Winsock under Wine), each on a new
// connection with no-delay, read until the announced Content-Length has
// arrived. A process of its own, as the bridge is, and timed inside the
// program, so the figure holds no process start.
//   fresh_post_bench PORT SIZE COUNT
// Prints "median_ms <x>" for COUNT POSTs of SIZE bytes; asserts nothing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "post_socket.h"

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
  const post_socket::Socket s = post_socket::open_tcp();
  if (s == post_socket::kInvalid) return false;
  post_socket::set_no_delay(s);
  bool ok = post_socket::connect_loopback(s, port);
  for (size_t sent = 0; ok && sent < wire.size();) {
    const long n = post_socket::send_some(s, wire.data() + sent, wire.size() - sent);
    ok = n > 0;
    if (ok) sent += static_cast<size_t>(n);
  }
  std::string got;
  size_t need = std::string::npos;
  while (ok && (need == std::string::npos || got.size() < need)) {
    const long n = post_socket::recv_some(s, buffer.data(), buffer.size());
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
  post_socket::close(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    (void)std::fprintf(stderr, "usage: fresh_post_bench PORT SIZE COUNT\n");
    return 2;
  }
  const int port = static_cast<int>(std::strtol(argv[1], nullptr, 10));
  const size_t size = std::strtoull(argv[2], nullptr, 10);
  const int count = static_cast<int>(std::strtol(argv[3], nullptr, 10));
  if (count < 1 || !post_socket::start()) return 2;
  std::vector<char> buffer(size_t{64} * 1024);
  std::vector<double> ms;
  for (int i = 1; i <= count; i++) {
    const std::string wire = request(port, message(i, size));
    const double t0 = bench_clock::now_ms();
    if (!post_once(port, wire, buffer)) {
      (void)std::fprintf(stderr, "POST %d failed (socket error %d)\n", i, post_socket::last_error());
      return 1;
    }
    ms.push_back(bench_clock::now_ms() - t0);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("median_ms %.4f\n", ms[ms.size() / 2]);
  return 0;
}
