#include "platform/socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>

#include "platform/os_error.h"
#include "support/test_socket.h"

namespace zandrel::platform {
namespace {

using testing::kRefused;
using namespace std::chrono_literals;

// Resolves `host` and connects to it, failing the test when the name does
// not resolve.
Result<std::unique_ptr<ByteStream>> connect_to(const std::string& host, uint16_t port) {
  const Deadline deadline = Clock::now() + 5s;
  auto addresses = resolve(host, port, deadline);
  EXPECT_TRUE(addresses.ok()) << addresses.error().full();
  if (!addresses) return std::move(addresses).error();
  return connect_any(*addresses, deadline);
}

TEST(Socket, ARefusedConnectionReportsTheSystemText) {
  const uint16_t port = testing::unused_port();
  auto result = connect_to("127.0.0.1", port);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(), os_error_text(kRefused));
}

TEST(Socket, CarriesBytesBothWaysAndHonoursTheReadDeadline) {
  uint16_t port = 0;
  const testing::TestSocket listener = testing::listen_loopback(port);
  ASSERT_NE(listener, testing::kNoSocket);
  auto result = connect_to("127.0.0.1", port);
  ASSERT_TRUE(result.ok()) << result.error().full();
  auto& stream = *result.value();
  const testing::TestSocket peer = testing::accept_one(listener, 5000);
  ASSERT_NE(peer, testing::kNoSocket);

  const std::string big(1 << 20, 'q');  // more than the socket buffers hold at once
  std::thread drain([&] {
    std::string got;
    char buffer[65536];
    while (got.size() < big.size()) {
      const long n = testing::receive(peer, buffer, sizeof buffer, 5000);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, big);
    testing::send_all(peer, "pong");
  });
  EXPECT_TRUE(stream.write_all(big, Clock::now() + 10s).ok());
  drain.join();

  char buffer[16];
  std::string got;
  while (got.size() < 4) {
    auto read = stream.read_some(buffer, sizeof buffer, Clock::now() + 5s);
    ASSERT_TRUE(read.ok());
    got.append(buffer, read.value());
  }
  EXPECT_EQ(got, "pong");

  auto late = stream.read_some(buffer, sizeof buffer, Clock::now() + 100ms);
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(late.error().timed_out());

  testing::close_socket(peer);
  auto ended = stream.read_some(buffer, sizeof buffer, Clock::now() + 5s);
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended.value(), 0u);
  testing::close_socket(listener);
}

TEST(Socket, AnUnknownNameIsAResolverFailure) {
  auto result = resolve("no-such-host.invalid", 80, Clock::now() + 30s);
  ASSERT_FALSE(result.ok());
  const std::string text = result.error().full();
  EXPECT_TRUE(std::ranges::any_of(testing::kUnknownNameEndings,
                                  [&](std::string_view ending) { return text.ends_with(ending); }))
      << text;
}

}  // namespace
}  // namespace zandrel::platform
