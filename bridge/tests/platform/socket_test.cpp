/*
 * Runs the bridge's sockets against real loopback listeners, so that refusals, time-outs and ends
 * of stream come from the system itself. resolve turns a name into an ordered list of addresses
 * and connect_any tries them in turn, each call under a deadline that is a point in time. Where a
 * test cares which address was reached, it accepts on that address's listener, because a
 * successful connect alone does not tell.
 */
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
  // One point in time covers both steps, so a slow lookup leaves less time for connecting.
  const Deadline deadline = Clock::now() + 5s;
  auto addresses = resolve(host, port, deadline);
  EXPECT_TRUE(addresses.ok()) << addresses.error().full();
  if (!addresses) return std::move(addresses).error();
  return connect_any(*addresses, deadline);
}

// The whole error text must equal the system's, so a context added around a refused connection
// would fail this test.
TEST(Socket, ARefusedConnectionReportsTheSystemText) {
  const uint16_t port = testing::unused_port();
  auto result = connect_to("127.0.0.1", port);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(), os_error_text(kRefused));
}

TEST(Socket, CarriesBytesBothWaysAndHonoursTheReadDeadline) {
  // The helper takes the port by reference: 0 goes in, and the port actually bound is used from
  // here on.
  uint16_t port = 0;
  const testing::TestSocket listener = testing::listen_loopback(port);
  ASSERT_NE(listener, testing::kNoSocket);
  auto result = connect_to("127.0.0.1", port);
  ASSERT_TRUE(result.ok()) << result.error().full();
  auto& stream = *result.value();
  const testing::TestSocket peer = testing::accept_one(listener, 5000);
  ASSERT_NE(peer, testing::kNoSocket);

  const std::string big(1 << 20, 'q');  // more than the socket buffers hold at once
  // The peer has to read while write_all is still writing: 1 MiB does not fit in the socket
  // buffers, so on a single thread the write would wait until its deadline.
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
  // EXPECT and not ASSERT: an early return before the join would destroy a running std::thread,
  // which ends the whole program.
  EXPECT_TRUE(stream.write_all(big, Clock::now() + 10s).ok());
  drain.join();

  char buffer[16];
  std::string got;
  // TCP keeps no message borders, so the four bytes may arrive in several reads.
  while (got.size() < 4) {
    auto read = stream.read_some(buffer, sizeof buffer, Clock::now() + 5s);
    ASSERT_TRUE(read.ok());
    got.append(buffer, read.value());
  }
  EXPECT_EQ(got, "pong");

  // The peer has sent nothing after "pong", so this read can end only by its deadline. The read
  // further down shows that a time-out leaves the stream usable.
  auto late = stream.read_some(buffer, sizeof buffer, Clock::now() + 100ms);
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(late.error().timed_out());

  testing::close_socket(peer);
  // An orderly close is a successful read of 0 bytes, distinct from an error and from a time-out.
  auto ended = stream.read_some(buffer, sizeof buffer, Clock::now() + 5s);
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended.value(), 0u);
  testing::close_socket(listener);
}

TEST(LoopbackNames, LocalhostAndItsSubdomainsWithOrWithoutTheFinalDot) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},       {"LocalHost", true},         {"localhost.", true},
      {"a.localhost", true},     {"mcp.notes.localhost.", true}, {"A.LOCALHOST", true},
      {"localhost..", false},    {"alocalhost", false},       {".localhost", false},
      {"a..localhost", false},   {"localhost.com", false},    {"localhost.invalid", false},
      {"localhost-1", false},    {"127.0.0.1", false},        {"::1", false},
      {"", false},               {".", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_name(c.host), c.loopback) << c.host;
}

// The loopback names resolve without the system's resolver: with the
// deadline already passed (when no resolver thread would even be started),
// and for names that no hosts file lists. 127.0.0.1 comes first, then ::1.
TEST(LoopbackNames, ResolveTo127001ThenV6AtOnce) {
  uint16_t port = 0;
  const testing::TestSocket v4 = testing::listen_loopback(port);
  ASSERT_NE(v4, testing::kNoSocket);
  // Bound to the same port as the IPv4 listener, so one address list can reach either. A missing
  // IPv6 loopback is looked at only after the IPv4 half has run.
  const testing::TestSocket v6 = testing::listen_loopback_v6(port);
  for (const char* host : {"localhost", "LOCALHOST.", "mcp.notes.localhost", "x.localhost."}) {
    SCOPED_TRACE(host);
    auto addresses = resolve(host, port, Clock::now() - 1s);
    ASSERT_TRUE(addresses.ok()) << addresses.error().full();
    auto stream = connect_any(*addresses, Clock::now() + 5s);
    ASSERT_TRUE(stream.ok()) << stream.error().full();
    const testing::TestSocket peer = testing::accept_one(v4, 5000);
    EXPECT_NE(peer, testing::kNoSocket) << "the first address is 127.0.0.1";
    testing::close_socket(peer);
  }
  testing::close_socket(v4);
  if (v6 == testing::kNoSocket) GTEST_SKIP() << "no IPv6 loopback here: ::1 is not tried";
  auto addresses = resolve("localhost", port, Clock::now() - 1s);
  ASSERT_TRUE(addresses.ok());
  auto stream = connect_any(*addresses, Clock::now() + 5s);
  ASSERT_TRUE(stream.ok()) << stream.error().full();
  const testing::TestSocket peer = testing::accept_one(v6, 5000);
  EXPECT_NE(peer, testing::kNoSocket) << "refused on 127.0.0.1, ::1 is tried next";
  testing::close_socket(peer);
  testing::close_socket(v6);
}

// A name whose first address never answers (its listener's queue is full,
// so the system drops the attempt unanswered) still reaches its second
// address before the connection's deadline: the first may use only half of
// the time left.
TEST(LoopbackNames, ASilentFirstAddressLeavesTimeForTheNext) {
  uint16_t port = 0;
  const testing::TestSocket silent = testing::listen_loopback(port, /*backlog=*/0);
  ASSERT_NE(silent, testing::kNoSocket);
  // This connection is never accepted, so it keeps its place in the queue until the end of the
  // test.
  const testing::TestSocket queued = testing::connect_loopback(port);  // fills the queue
  ASSERT_NE(queued, testing::kNoSocket);
  const testing::TestSocket v6 = testing::listen_loopback_v6(port);
  if (v6 == testing::kNoSocket) {
    testing::close_socket(queued);
    testing::close_socket(silent);
    GTEST_SKIP() << "no IPv6 loopback here: localhost has no second address";
  }
  auto addresses = resolve("localhost", port, Clock::now() + 5s);
  ASSERT_TRUE(addresses.ok()) << addresses.error().full();
  auto stream = connect_any(*addresses, Clock::now() + 2s);
  EXPECT_TRUE(stream.ok()) << stream.error().full();
  const testing::TestSocket peer = testing::accept_one(v6, 1000);
  EXPECT_NE(peer, testing::kNoSocket) << "::1 was reached";
  for (testing::TestSocket s : {peer, v6, queued, silent}) testing::close_socket(s);
}

// The .invalid domain is reserved and never resolves. The limit is long so that the resolver's own
// failure is seen, not a time-out, and the text is matched by its ending against a list because
// resolvers word it differently.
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
