// TLS client over a connected byte stream: the server certificate must chain
// to the roots of a trust context (the built-in set of public web roots,
// unless a test hands in its own) and match the host name; the operating
// system's certificate store is never consulted.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/byte_stream.h"
#include "platform/tls_client.h"

namespace zandrel {

// kind says which check or step failed (untrusted, name mismatch, expired,
// handshake, timed out, stream error); text says it in words, followed by
// the cause, which is also kept alone in `cause`.
using TlsFailure = platform::TlsFailure;
using TrustContext = platform::TrustContext;

// The built-in web roots as one trust context for the whole process, built
// on first use and kept until the process ends (it is never torn down, so
// nothing touches the TLS library after the library's own clean-up at exit).
const TrustContext& web_trust();

// Runs the handshake for `host` (a DNS name, or an IP literal, with or
// without IPv6 brackets: then no SNI) over `transport`, trusting the roots of
// `trust`, bounded by `deadline`. On success the returned stream owns
// `transport`.
std::variant<std::unique_ptr<ByteStream>, TlsFailure> tls_connect(
    std::unique_ptr<ByteStream> transport, const std::string& host, const TrustContext& trust,
    Deadline deadline);

}  // namespace zandrel
