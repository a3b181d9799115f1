// Finding the owner of the other end of a loopback connection: the row
// matching of the connection table, the ends' forms and texts, the
// refusal's words, and the system's answer for real connections of our own.
// Another user's program is tested through the real bridge
// (tests/peer_user.test.mjs), which can start one under another uid.
#include "platform/peer_owner.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "socket_shared.h"
#include "support/test_socket.h"

namespace zandrel::platform {
namespace {

TcpEnd v4(const char* text, uint16_t port) {
  uint8_t bytes[4];
  EXPECT_EQ(inet_pton(AF_INET, text, bytes), 1) << text;
  return tcp_end_v4(bytes, port);
}

TcpEnd v6(const char* text, uint16_t port) {
  uint8_t bytes[16];
  EXPECT_EQ(inet_pton(AF_INET6, text, bytes), 1) << text;
  return tcp_end_v6(bytes, port);
}

// A table as the system lists it while the bridge (port 50123, or 50124
// over IPv6) is connected to the application on 9721, with a second client
// of the application (port 50200), the application's listeners, our own
// socket's row and an unrelated connection on another port.
std::vector<TcpTableRow> recorded_table() {
  return {
    {v4("0.0.0.0", 135), v4("0.0.0.0", 0), 1020},
    {v4("127.0.0.1", 9721), v4("0.0.0.0", 0), 4242},
    {v4("127.0.0.1", 50123), v4("127.0.0.1", 9721), 7777},  // our own socket
    {v4("127.0.0.1", 9721), v4("127.0.0.1", 50200), 4242},
    {v4("127.0.0.1", 9721), v4("127.0.0.1", 50123), 4242},  // the application's side
    {v4("127.0.0.1", 50200), v4("127.0.0.1", 9721), 5150},
    {v4("192.168.1.20", 50123), v4("140.82.112.3", 443), 3100},
    {v6("::", 9721), v6("::", 0), 6000},
    {v6("::1", 50124), v6("::1", 9721), 7777},  // our own socket
    {v6("::1", 9721), v6("::1", 50124), 6000},  // the program on ::1's side
    {v6("::1", 9721), v6("::1", 50201), 6000},
  };
}

TEST(PeerOwner, TheRowOfTheOtherSideOfOurConnectionNamesItsOwner) {
  struct Case {
    const char* name;
    TcpEnd peer;
    TcpEnd ours;
    std::optional<uint32_t> owner;
  };
  const Case cases[] = {
      {"IPv4, among the listener, our own row and another client's", v4("127.0.0.1", 9721),
       v4("127.0.0.1", 50123), 4242},
      {"IPv6", v6("::1", 9721), v6("::1", 50124), 6000},
      {"a dual-stack socket's IPv4-mapped ends match the IPv4 rows", v6("::ffff:127.0.0.1", 9721),
       v6("::ffff:127.0.0.1", 50123), 4242},
      {"no row for a client port the table does not list", v4("127.0.0.1", 9721), v4("127.0.0.1", 50999),
       std::nullopt},
      {"no row of the other family", v6("::1", 9721), v6("::1", 50123), std::nullopt},
      {"our own socket's row is not the peer's", v4("127.0.0.1", 50123), v4("127.0.0.1", 9721), 7777},
      {"no row on a port nothing listens on", v4("127.0.0.1", 9722), v4("127.0.0.1", 50123),
       std::nullopt},
  };
  const std::vector<TcpTableRow> table = recorded_table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(connection_owner(table, c.peer, c.ours), c.owner);
  }
  EXPECT_EQ(connection_owner({}, v4("127.0.0.1", 9721), v4("127.0.0.1", 50123)), std::nullopt);
}

TEST(PeerOwner, LoopbackEndsAndTheirTexts) {
  struct Case {
    TcpEnd end;
    bool loopback;
    const char* text;
  };
  const Case cases[] = {
      {v4("127.0.0.1", 9721), true, "127.0.0.1:9721"},
      {v4("127.255.255.254", 1), true, "127.255.255.254:1"},
      {v4("126.255.255.255", 9721), false, "126.255.255.255:9721"},
      {v4("128.0.0.1", 9721), false, "128.0.0.1:9721"},
      {v4("0.0.0.0", 9721), false, "0.0.0.0:9721"},
      {v6("::1", 9721), true, "[::1]:9721"},
      {v6("::ffff:127.0.0.2", 65535), true, "127.0.0.2:65535"},
      {v6("::", 9721), false, "[::]:9721"},
      {v6("::2", 9721), false, "[::2]:9721"},
      {v6("fe80::1", 9721), false, "[fe80::1]:9721"},
      // RFC 5952, section 4.2: one zero group is not shortened, the first
      // of equally long runs is.
      {v6("2001:db8:0:1:1:1:1:1", 443), false, "[2001:db8:0:1:1:1:1:1]:443"},
      {v6("2001:db8:0:0:1:0:0:1", 443), false, "[2001:db8::1:0:0:1]:443"},
      {v6("2001:0:0:1:0:0:0:1", 443), false, "[2001:0:0:1::1]:443"},
      {v6("::ffff:1.2.3.4", 80), false, "1.2.3.4:80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_loopback(c.end), c.loopback);
    EXPECT_EQ(tcp_end_text(c.end), c.text);
  }
}

TEST(PeerOwner, AnotherUsersProgramAndAnUnreadableOneAreRefusedInTheWordsOfAConnectError) {
  const TcpEnd peer = v4("127.0.0.1", 9721);
  EXPECT_EQ(peer_refusal({PeerUser::Same, ""}, peer), std::nullopt);
  EXPECT_EQ(peer_refusal({PeerUser::Other, ""}, peer),
            "the program listening on 127.0.0.1:9721 belongs to another user");
  EXPECT_EQ(peer_refusal({PeerUser::Other, ""}, v6("::1", 9721)),
            "the program listening on [::1]:9721 belongs to another user");
  EXPECT_EQ(peer_refusal({PeerUser::Unreadable, "OpenProcess: Access is denied. (os error 5)"}, peer),
            "the user of the program listening on 127.0.0.1:9721 cannot be read: OpenProcess: Access "
            "is denied. (os error 5)");
  EXPECT_EQ(peer_refusal({PeerUser::Unlisted, "the TCP table names no process for the connection"}, peer),
            std::nullopt);
}

#ifdef _WIN32
using AddressSize = int;
SOCKET native(testing::TestSocket s) { return static_cast<SOCKET>(s); }
#else
using AddressSize = socklen_t;
int native(testing::TestSocket s) { return static_cast<int>(s); }
#endif

TcpEnd end_of(testing::TestSocket s, bool peer) {
  sockaddr_storage address{};
  AddressSize size = sizeof address;
  auto* a = reinterpret_cast<sockaddr*>(&address);
  const int rc = peer ? getpeername(native(s), a, &size) : getsockname(native(s), a, &size);
  EXPECT_EQ(rc, 0);
  return tcp_end_of(a).value_or(TcpEnd{});
}

// What the system says of a connection between two sockets of this process,
// and of one that does not exist. Linux names our uid; Windows names this
// process; Wine names no process for the listener's side of a connection
// (see peer_owner_win.cpp), which is accepted.
TEST(PeerOwner, TheSystemNamesOurOwnUserForOurOwnListenerAndNoOwnerForNoConnection) {
  uint16_t port = 0;
  const testing::TestSocket listener = testing::listen_loopback(port);
  ASSERT_NE(listener, testing::kNoSocket);
  const testing::TestSocket client = testing::connect_loopback(port);
  ASSERT_NE(client, testing::kNoSocket);
  const TcpEnd peer = end_of(client, /*peer=*/true);
  const TcpEnd ours = end_of(client, /*peer=*/false);
  EXPECT_EQ(peer, v4("127.0.0.1", port));

  const PeerOwner owner = peer_owner(peer, ours);
  SCOPED_TRACE(owner.detail);
#ifdef _WIN32
  EXPECT_TRUE(owner.user == PeerUser::Same || owner.user == PeerUser::Unlisted);
#else
  EXPECT_EQ(owner.user, PeerUser::Same);
#endif
  EXPECT_EQ(peer_refusal(owner, peer), std::nullopt);

  const PeerOwner none = peer_owner(v4("127.0.0.1", testing::unused_port()), ours);
  EXPECT_EQ(none.user, PeerUser::Unlisted) << none.detail;
  testing::close_socket(client);
  testing::close_socket(listener);
}

}  // namespace
}  // namespace zandrel::platform
