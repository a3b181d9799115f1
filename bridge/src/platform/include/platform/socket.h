// TCP connections for the HTTP client: name resolution, the connect loop over
// every resolved address, and a ByteStream over the connected socket.
//
// The socket stays non-blocking; every operation waits with poll for the time
// left before its deadline, so no operation can outlast the exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/byte_stream.h"

namespace zandrel::platform {

// The resolver's "error" when it has not answered by the deadline.
inline constexpr const char* RESOLVE_TIMED_OUT = "name resolution timed out";

struct ConnectFailure {
  enum class Kind {
    Resolve,    // the resolver failed or did not answer in time; text is its
                // error, or RESOLVE_TIMED_OUT
    NoAddress,  // the name resolved to no address
    Connect,    // every address failed; text is the last failure's os_error_text()
  };
  Kind kind = Kind::Connect;
  std::string text;
};

// Resolves `host` (a name or an IP literal without brackets) and connects to
// each address in turn until one accepts. Resolution counts against
// `deadline` too: the system's resolver has no time limit of its own, so it
// runs on a thread of its own (deadline_call.h) that is left behind when the
// deadline passes first, and the connection fails with RESOLVE_TIMED_OUT.
// With several addresses each attempt may use at most half of the time still
// left before `deadline`, so that a silent first address cannot starve the
// others; a single address may use all of it. An attempt that runs out of
// time fails with the system's time-out error. The connected socket has
// no-delay on.
std::variant<std::unique_ptr<ByteStream>, ConnectFailure> connect_tcp(const std::string& host,
                                                                      uint16_t port,
                                                                      Deadline deadline);

}  // namespace zandrel::platform
