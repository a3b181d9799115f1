// TCP connections for the HTTP client, in two steps so that the caller knows
// which one failed: name resolution, then the connect loop over every
// resolved address, which yields a ByteStream over the connected socket.
//
// The socket stays non-blocking; every operation waits with poll for the time
// left before its deadline, so no operation can outlast the exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/byte_stream.h"

namespace zandrel::platform {

// The resolver's "error" when it has not answered by the deadline.
inline constexpr const char* RESOLVE_TIMED_OUT = "name resolution timed out";

// The addresses a name resolved to, in the resolver's order: the system's
// list (addrinfo on POSIX, ADDRINFOW on Windows), owned and freed with the
// function it came with when the last copy goes (a lookup's waiters share
// one list).
class AddressList {
 public:
  AddressList() = default;
  AddressList(void* list, void (*free_list)(void*))
      : list_(list ? std::shared_ptr<void>(list, free_list) : nullptr) {}

  // True when the name resolved to no address at all.
  bool empty() const { return !list_; }
  // The system's list; null when empty().
  void* system_list() const { return list_.get(); }

 private:
  std::shared_ptr<void> list_;
};

// True for the names that always mean this machine's loopback interface:
// "localhost" and any name ending in ".localhost", each also with one
// trailing dot, in any letter case (RFC 6761, section 6.3).
bool is_loopback_name(std::string_view host);

// Resolves `host` (a name or an IP literal without brackets) for `port`. A
// loopback name (is_loopback_name()) gives 127.0.0.1 then ::1 at once, and
// an IP literal is converted at once: neither asks the system's resolver.
// Any other name goes to the system's resolver, which has no time limit of
// its own, so it runs on a thread of its own (deadline_call.h) that is left
// behind when `deadline` passes first; then the failure is
// RESOLVE_TIMED_OUT, of kind TimedOut. While an earlier lookup of the same
// host and port is still running, no second one starts: the call waits for
// that one, until its own deadline. Otherwise a failure is the resolver's
// error.
Result<AddressList> resolve(const std::string& host, uint16_t port, Deadline deadline);

// Connects to each address in turn until one accepts. With several
// addresses each attempt may use at most half of the time still left before
// `deadline`, so that a silent first address cannot starve the others; a
// single address may use all of it. An attempt that runs out of time fails
// with the system's time-out error. Fails with the last attempt's
// os_error_text(). The connected socket has no-delay on.
// REQUIRES: !addresses.empty()
Result<std::unique_ptr<ByteStream>> connect_any(const AddressList& addresses, Deadline deadline);

}  // namespace zandrel::platform
