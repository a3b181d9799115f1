// What both systems' socket files share: waiting out a deadline, running
// the resolver under one, and how a host's addresses are tried. Private to
// the platform's socket files.
#pragma once

#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/deadline_call.h"
#include "platform/os_error.h"
#include "platform/peer_owner.h"
#include "platform/socket.h"

namespace zandrel::platform {

// Milliseconds left before `deadline`, rounded up so that a wait never ends
// just before the deadline and spins; 0 when it has passed.
inline int millis_until(Deadline deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// A wait's outcome as a stream reports it: `rc` is 0, the system's time-out
// code `timed_out_code` (the deadline passed), or another system error.
inline Status wait_status(int rc, int timed_out_code) {
  if (rc == timed_out_code) return deadline_passed();
  if (rc != 0) return BridgeError(os_error_text(rc));
  return {};
}

// The addresses of a loopback name: 127.0.0.1, then ::1, both for `port`, as
// a list of the system's resolver type `AddrInfo` (addrinfo or ADDRINFOW)
// held in one allocation of its own. The including file brings the system's
// socket headers.
template <typename AddrInfo>
AddressList loopback_addresses(uint16_t port) {
  struct Loopback {
    AddrInfo v4{};  // first: the list's head is the allocation itself
    AddrInfo v6{};
    sockaddr_in address_v4{};
    sockaddr_in6 address_v6{};
  };
  auto* list = new Loopback();
  list->address_v4.sin_family = AF_INET;
  list->address_v4.sin_port = htons(port);
  list->address_v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  list->address_v6.sin6_family = AF_INET6;
  list->address_v6.sin6_port = htons(port);
  list->address_v6.sin6_addr.s6_addr[15] = 1;
  const auto entry = [](AddrInfo& ai, int family, void* address, size_t size, AddrInfo* next) {
    ai.ai_family = family;
    ai.ai_socktype = SOCK_STREAM;
    ai.ai_protocol = IPPROTO_TCP;
    ai.ai_addr = static_cast<sockaddr*>(address);
    ai.ai_addrlen = static_cast<decltype(ai.ai_addrlen)>(size);
    ai.ai_next = next;
  };
  entry(list->v4, AF_INET, &list->address_v4, sizeof list->address_v4, &list->v6);
  entry(list->v6, AF_INET6, &list->address_v6, sizeof list->address_v6, nullptr);
  static_assert(std::is_standard_layout_v<Loopback>);
  return AddressList(list, [](void* owned) { delete static_cast<Loopback*>(owned); });
}

// Runs `resolve_blocking()`, which returns Result<AddressList>, on a thread
// of its own and waits for it until `deadline` (see resolve()); while a
// lookup of the same `host` and `port` is still running, waits for that one
// instead.
template <typename ResolveBlocking>
Result<AddressList> resolve_until(const std::string& host, uint16_t port, Deadline deadline,
                                  ResolveBlocking resolve_blocking) {
  // Never destroyed: its threads may still run when the process ends.
  static auto* const lookups = new SharedCalls<AddressList>();
  auto answer = lookups->call_until(host + ":" + std::to_string(port), deadline,
                                    std::move(resolve_blocking));
  if (!answer) return BridgeError(RESOLVE_TIMED_OUT, ErrorKind::TimedOut);
  return std::move(*answer);
}

// A socket address of the system's as a TcpEnd; nullopt for a family other
// than IPv4 and IPv6. The including file brings the system's socket headers.
inline std::optional<TcpEnd> tcp_end_of(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return tcp_end_v4(reinterpret_cast<const uint8_t*>(&v4->sin_addr), ntohs(v4->sin_port));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return tcp_end_v6(reinterpret_cast<const uint8_t*>(&v6->sin6_addr), ntohs(v6->sin6_port));
  }
  return std::nullopt;
}

// Whether a new connection to `peer` must have its other end's owner
// checked before anything is written on it: a loopback peer must be a
// program of our own user (peer_owner.h); any other is left to TLS. Not
// where the system has shown that it names no owners, as every answer would
// be Unlisted; then the socket's own end need not be asked for either.
inline bool needs_owner_check(const std::optional<TcpEnd>& peer) {
  return peer && is_loopback(*peer) && system_names_owners();
}

// Why the connection from `ours` to `peer` may not be used; nullopt: it may.
// REQUIRES: needs_owner_check(peer)
inline std::optional<std::string> loopback_peer_refusal(const TcpEnd& peer, const sockaddr* ours) {
  const std::optional<TcpEnd> our_end = tcp_end_of(ours);
  if (!our_end) return std::nullopt;
  return peer_refusal(peer_owner(peer, *our_end), peer);
}

// One address's attempt: the connected stream, the system's error code, or
// why the program on the other end may not have the connection
// (loopback_peer_refusal()).
using ConnectAttempt = std::variant<std::unique_ptr<ByteStream>, int, std::string>;

// Tries the resolver's `list` (an addrinfo-style list linked by ai_next) in
// order until one address connects. With more than one address, each attempt
// may use half the time left, so that one silent address leaves time for the
// next. `connect_one(address, attempt_deadline)` returns a ConnectAttempt; a
// refused peer counts as a refused connection, and the last failure (the
// system's text for a code, or the refusal) is the failure's text.
template <typename Address, typename ConnectOne>
Result<std::unique_ptr<ByteStream>> connect_each_address(const Address* list, Deadline deadline,
                                                         ConnectOne connect_one) {
  const bool several = list != nullptr && list->ai_next != nullptr;
  ConnectAttempt last_failure = 0;
  for (const Address* ai = list; ai != nullptr; ai = ai->ai_next) {
    Deadline attempt_deadline = deadline;
    if (several) {
      const auto left = deadline - Clock::now();
      if (left > Clock::duration::zero()) attempt_deadline = Clock::now() + left / 2;
    }
    ConnectAttempt result = connect_one(*ai, attempt_deadline);
    if (auto* stream = std::get_if<std::unique_ptr<ByteStream>>(&result)) {
      return std::move(*stream);
    }
    last_failure = std::move(result);
  }
  if (list == nullptr) return BridgeError("no address to connect to");
  if (auto* refusal = std::get_if<std::string>(&last_failure)) return BridgeError(std::move(*refusal));
  return BridgeError(os_error_text(std::get<int>(last_failure)));
}

}  // namespace zandrel::platform
