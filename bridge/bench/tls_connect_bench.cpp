// What one https connection costs the bridge: TCP connect plus the TLS
// handshake with certificate checks against the built-in roots, against a
// local server. Run through tests/tls_servers.mjs, which starts the server:
//   node tests/tls_servers.mjs build/native/bin/tls_connect_bench
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/tls.h"
#include "base/web_roots.h"
#include "platform/socket.h"

namespace {

using namespace std::chrono_literals;

// Turns each pair of hex digits into one byte, so "3082" gives the two bytes 0x30 0x82. A last
// digit without a partner is dropped, and std::stoi throws on a pair that does not start with a
// hex digit.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The port of the server named `name` in ZANDREL_TEST_TLS_PORTS.
int port_of(const std::string& ports, const std::string& name) {
  // The number starts just past "name=", and strtol stops at the first character that is not a
  // digit, so whatever follows the port does no harm. A name that is not found gives 0.
  size_t at = ports.find(name + "=");
  return at == std::string::npos ? 0 : static_cast<int>(std::strtol(ports.c_str() + at + name.size() + 1, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
  const char* authority = std::getenv("ZANDREL_TEST_TLS_CA");
  const char* ports = std::getenv("ZANDREL_TEST_TLS_PORTS");
  if (!authority || !ports) {
    (void)std::fprintf(stderr, "run through tests/tls_servers.mjs\n");
    return 2;
  }
  const int count = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 200;
  const auto port = static_cast<uint16_t>(port_of(ports, "good"));
  // The built-in web roots and the local server's authority.
  const std::string authority_der = from_hex(authority);
  std::vector<zandrel::platform::DerCertificate> roots;
  for (const zandrel::WebRoot& root : zandrel::web_roots()) roots.push_back(root.der);
  // This entry is made from a pointer into authority_der, which is declared before roots and trust
  // and so outlives both.
  roots.push_back({reinterpret_cast<const unsigned char*>(authority_der.data()),
                   authority_der.size()});
  // Built once, before either clock starts, so loading the roots is in none of the figures.
  const zandrel::TrustContext trust(roots);

  std::vector<double> wall_ms;
  const std::clock_t cpu_start = std::clock();
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // One 20 s limit is shared by resolving, connecting and the handshake; time spent in one step
    // is gone for the next.
    const zandrel::Deadline deadline = zandrel::Clock::now() + 20s;
    auto addresses = zandrel::platform::resolve("127.0.0.1", port, deadline);
    if (!addresses) {
      (void)std::fprintf(stderr, "resolve failed\n");
      return 1;
    }
    auto tcp = zandrel::platform::connect_any(*addresses, deadline);
    if (!tcp) {
      (void)std::fprintf(stderr, "connect failed\n");
      return 1;
    }
    auto tls = zandrel::platform::start_tls(std::move(tcp).value(), "localhost", trust, deadline);
    if (!tls) {
      (void)std::fprintf(stderr, "handshake failed\n");
      return 1;
    }
    // The wall time is taken while the connection is still open; tearing it down at the end of the
    // iteration counts only towards the clock() figure.
    wall_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const double first = wall_ms.front();
  // The first connection stays at index 0, outside the sort, so it is reported apart from the
  // rest.
  std::sort(wall_ms.begin() + 1, wall_ms.end());
  std::printf("https connections to 127.0.0.1 (TCP connect + TLS handshake), %d in a row\n",
              count);
  std::printf("  first connection      %.3f ms\n", first);
  // With 200 connections the others sit at 1 to 199, and 1 + 199 / 2 = 100 is their middle.
  std::printf("  median of the others  %.3f ms\n", wall_ms[1 + (wall_ms.size() - 1) / 2]);
  std::printf("  clock() per connection %.3f ms (process CPU time on POSIX, wall time on "
              "Windows)\n",
              cpu_ms / count);
  return 0;
}
