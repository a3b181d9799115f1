// The trust for https: the server certificate must chain to the built-in set
// of public web roots (unless a test hands in a trust context of its own);
// the operating system's certificate store is never consulted. The handshake
// itself is platform::start_tls().
#pragma once

#include "platform/tls_client.h"

namespace zandrel {

using TrustContext = platform::TrustContext;

// The built-in web roots as one trust context for the whole process, built
// on first use and kept until the process ends (it is never torn down, so
// nothing touches the TLS library after the library's own clean-up at exit).
const TrustContext& web_trust();

}  // namespace zandrel
