// URL parsing by the WHATWG URL Standard, for the http and https schemes.
//
// The HTTP client connects where this parse says and shows URLs in its
// serialisation (the "normalised form"): lower-case scheme and host, default
// port dropped, dot segments resolved, percent-encode sets applied, IPv4 in
// all its forms, IPv6 compressed, backslashes as slashes, tabs and newlines
// removed, leading and trailing C0 controls and spaces trimmed.
//
// Only http and https URLs are accepted. Every other scheme is refused, and
// url_scheme_of() names it so that a caller can refuse it by name.
//
// Host names must be ASCII once percent-decoded: mapping other characters to
// their ASCII form needs the international domain name tables, which we do
// not carry, so such hosts are refused. "xn--" labels are checked to be
// well-formed punycode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace zandrel {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Url {
  std::string scheme;    // lower case, without ':'
  std::string username;  // percent-encoded as serialised
  std::string password;  // percent-encoded as serialised
  HostKind host_kind = HostKind::Empty;
  std::string host;      // serialised: domain, dotted IPv4, or "[v6]"
  std::optional<uint16_t> port;  // absent when default or not given
  std::string path;      // serialised path, e.g. "/api/v1/mcp"
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  bool is_special() const;  // http, https, ws, wss, ftp, file
  // The port to connect to: the explicit one or the scheme's default
  // (0 for a scheme without one).
  uint16_t port_or_default() const;
  // Host for connecting: IPv6 without brackets, others as serialised.
  std::string host_for_connect() const;

  // The whole serialisation ("href").
  std::string href() const;
  // href() with the password (and its ':') left out.
  std::string href_without_password() const;
  // Path and query as sent in a request line ("/p?q").
  std::string request_target() const;
};

// Parses `input` (optionally relative to `base`). Fails when the input is
// not a valid URL by the standard, when it is of a scheme other than http and
// https, or when its host is not ASCII (see above); the error's kind says
// which:
//   ErrorKind::UnknownScheme           "unknown scheme '{scheme}'" (lower case, without ':')
//   ErrorKind::RelativeUrlWithoutBase  "relative URL without a base": a relative
//                                      reference that would parse against a base,
//                                      and no base
//   ErrorKind::Failed                  "invalid URL": anything else
// Input that is not valid UTF-8 is taken byte by byte: every byte above 0x7E
// outside the host is percent-encoded.
// REQUIRES: `base`, when given, is a result of parse_url.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The scheme that `input` starts with, in lower case and without ':', after
// the trimming parse_url applies; nothing when the input starts with no
// scheme (a relative reference or no URL at all).
std::optional<std::string> url_scheme_of(std::string_view input);

// Removes the password from a URL-like text as the bridge's messages show it.
// The authority is found as parse_url() finds it, in every spelling it takes:
// any case of the scheme, any run of slashes and backslashes after "http:"
// or "https:" (none at all included), tabs and newlines anywhere, C0 controls
// and spaces around; it ends at '/', '\', '?' or '#'. A text in which the
// parser would find no authority is taken as written: after "://", up to the
// first '/', '?' or '#'. When the authority holds an '@', the part between
// the first ':' of the user information and the last '@' goes together with
// that ':'. Everything else is left unchanged, also when the text is no
// valid URL. Every message that shows a configured or received URL uses this.
std::string strip_url_password(std::string_view text);

}  // namespace zandrel
