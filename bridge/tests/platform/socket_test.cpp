#include "platform/socket.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/os_error.h"
#include "support/test_socket.h"

namespace zandrel::platform {
namespace {

using testing::kRefused;
using namespace std::chrono_literals;

TEST(Socket, ARefusedConnectionReportsTheSystemText) {
  const uint16_t port = testing::unused_port();
  auto result = connect_tcp("127.0.0.1", port, Clock::now() + 5s);
  ASSERT_TRUE(std::holds_alternative<ConnectFailure>(result));
  const auto& failure = std::get<ConnectFailure>(result);
  EXPECT_EQ(failure.kind, ConnectFailure::Kind::Connect);
  EXPECT_EQ(failure.text, os_error_text(kRefused));
}

TEST(Socket, CarriesBytesBothWaysAndHonoursTheReadDeadline) {
  uint16_t port = 0;
  const testing::TestSocket listener = testing::listen_loopback(port);
  ASSERT_NE(listener, testing::kNoSocket);
  auto result = connect_tcp("127.0.0.1", port, Clock::now() + 5s);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ByteStream>>(result));
  auto& stream = *std::get<std::unique_ptr<ByteStream>>(result);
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
  EXPECT_FALSE(stream.write_all(big, Clock::now() + 10s).has_value());
  drain.join();

  char buffer[16];
  std::string got;
  while (got.size() < 4) {
    auto read = stream.read_some(buffer, sizeof buffer, Clock::now() + 5s);
    ASSERT_TRUE(std::holds_alternative<size_t>(read));
    got.append(buffer, std::get<size_t>(read));
  }
  EXPECT_EQ(got, "pong");

  auto late = stream.read_some(buffer, sizeof buffer, Clock::now() + 100ms);
  ASSERT_TRUE(std::holds_alternative<IoError>(late));
  EXPECT_EQ(std::get<IoError>(late).kind, IoError::Kind::TimedOut);

  testing::close_socket(peer);
  auto ended = stream.read_some(buffer, sizeof buffer, Clock::now() + 5s);
  ASSERT_TRUE(std::holds_alternative<size_t>(ended));
  EXPECT_EQ(std::get<size_t>(ended), 0u);
  testing::close_socket(listener);
}

TEST(Socket, AnUnknownNameIsAResolverFailure) {
  auto result = connect_tcp("no-such-host.invalid", 80, Clock::now() + 5s);
  ASSERT_TRUE(std::holds_alternative<ConnectFailure>(result));
  EXPECT_EQ(std::get<ConnectFailure>(result).kind, ConnectFailure::Kind::Resolve);
  EXPECT_FALSE(std::get<ConnectFailure>(result).text.empty());
}

}  // namespace
}  // namespace zandrel::platform
