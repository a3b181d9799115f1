// The HTTP client's failure before a usable response: a kind, the URL it
// concerns, a detail and the underlying cause, rendered as one line
// "{url}: {kind}: {detail}: {cause}" (each part present only when known).
#pragma once

#include <string>

namespace zandrel {

enum class TransportKind {
  InvalidUrl,
  UnknownScheme,
  Dns,
  InsecureRequestHttpsOnly,
  ConnectionFailed,
  TooManyRedirects,
  BadStatus,
  BadHeader,
  Io,
  InvalidProxyUrl,
  ProxyConnect,
  ProxyUnauthorized,
  HttpStatus,
};

// "Bad URL", "Dns Failed", "Connection Failed", ...
const char* transport_kind_text(TransportKind kind);

struct TransportError {
  TransportKind kind = TransportKind::Io;
  std::string url;     // normalised, without password; empty before the request is under way
  std::string detail;  // e.g. "Connect error"; may be empty
  std::string cause;   // the underlying error's text; may be empty

  std::string text() const;
};

}  // namespace zandrel
