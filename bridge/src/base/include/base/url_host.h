// Host parsing for URLs of the special schemes: domains, IPv4 addresses in
// every form the URL Standard accepts, and bracketed IPv6 addresses. Used by
// the URL parser only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace zandrel::url_internal {

struct ParsedHost {
  HostKind kind;
  std::string serialised;  // lower-case domain, dotted IPv4, or "[v6]"
};

// Parses the host part of a special URL's authority, still percent-encoded.
// Returns nothing when it is no valid host: an empty one, a forbidden
// character, a malformed or out-of-range address, a bad "xn--" label, or a
// name that is not ASCII once percent-decoded.
std::optional<ParsedHost> parse_special_host(std::string_view input);

}  // namespace zandrel::url_internal
