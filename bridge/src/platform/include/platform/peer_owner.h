// Whose program holds the other end of a loopback connection.
//
// Loopback ports are shared by every user of the machine, so before the
// bridge writes anything (the token, a message, a TLS hello) on a connection
// to a loopback address it asks the system's table of TCP connections who
// owns the row whose local end is our peer and whose remote end is our
// socket, and goes on only when that is the bridge's own user.
//
// peer_owner() is the one system-specific call, one file per system: Linux
// asks the kernel's socket table (sock_diag netlink) for the owning uid;
// Windows reads the TCP table with owning process ids and that process's
// token user. Everything else here is pure, so tests feed it recorded rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zandrel::platform {

// One end of a TCP connection. An IPv4-mapped IPv6 address is kept as the
// IPv4 address it maps, so that a dual-stack socket's ends compare with the
// IPv4 table's rows.
struct TcpEnd {
  bool v6 = false;
  std::array<uint8_t, 16> address{};  // IPv4: the first four bytes, the rest zero
  uint16_t port = 0;                  // host byte order

  bool operator==(const TcpEnd&) const = default;
};

// An IPv4 end from its four bytes in network order.
TcpEnd tcp_end_v4(const uint8_t* address, uint16_t port);
// An IPv6 end from its sixteen bytes; an IPv4-mapped one (::ffff:a.b.c.d)
// becomes the IPv4 end.
TcpEnd tcp_end_v6(const uint8_t* address, uint16_t port);

// 127.0.0.0/8 and ::1.
bool is_loopback(const TcpEnd& end);

// "127.0.0.1:9721", "[::1]:9721": as a URL writes the host and port.
std::string tcp_end_text(const TcpEnd& end);

// One row of a TCP connection table: the row's own ends as its owner sees
// them, and who the system says owns it (Windows: a process id, 0 for none).
struct TcpTableRow {
  TcpEnd local;
  TcpEnd remote;
  uint32_t owner = 0;
};

// The owner of the row whose local end is `peer` and whose remote end is
// `ours`: the other side of our own connection. Rows of other connections on
// the same port, the listener's row and our own socket's row (local `ours`,
// remote `peer`) never match. nullopt when no row matches.
std::optional<uint32_t> connection_owner(std::span<const TcpTableRow> rows, const TcpEnd& peer,
                                         const TcpEnd& ours);

// What the system says of the peer's user, compared with ours.
enum class PeerUser {
  Same,        // the bridge's own user
  Other,       // another user
  Unreadable,  // a program whose user cannot be read (`detail` says why)
  Unlisted,    // the table names no owner for the connection (`detail` says which case)
};

struct PeerOwner {
  PeerUser user;
  std::string detail;  // empty for Same and Other
};

// Asks the system who owns the other end of the connection from `ours` to
// `peer` (both loopback). Never fails as such: a failing system call is an
// Unreadable answer with the call and its error in `detail`.
// REQUIRES: a connected TCP connection with these ends exists.
PeerOwner peer_owner(const TcpEnd& peer, const TcpEnd& ours);

// False once the system has shown that it names no owner for any
// connection (Wine, see peer_owner_win.cpp): peer_owner() would then answer
// Unlisted for every one, so callers may skip it. Always true on Linux.
bool system_names_owners();

// The reason the connection to `peer` may not be used, in the words of a
// connect error; nullopt when it may. Another user's program and one whose
// user cannot be read are refused; an Unlisted answer is accepted (see the
// definition for why).
std::optional<std::string> peer_refusal(const PeerOwner& owner, const TcpEnd& peer);

}  // namespace zandrel::platform
