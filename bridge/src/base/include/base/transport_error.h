// The HTTP client's failures before a usable response, in one fixed
// vocabulary: a kind, the URL it concerns, a detail and the underlying cause,
// rendered as one line "{url}: {kind}: {detail}: {cause}" (each part present
// only when known).
#pragma once

#include <string_view>

#include "core/error.h"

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

// The failure as the client hands it out: the message
// "{url}: {kind text}: {detail}" ("Bad URL", "Dns Failed", "Connection
// Failed", ...), then `cause` as the one cause when there is one, so that its
// full form is the whole line. `url` is normalised and without password, and
// empty before the request is under way; `detail` and `cause` may be empty.
BridgeError transport_error(std::string_view url, TransportKind kind, std::string_view detail,
                            std::string_view cause = {});

}  // namespace zandrel
