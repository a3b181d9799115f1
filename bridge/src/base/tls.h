// TLS client over a connected byte stream: the server certificate must chain
// to the built-in set of public web roots and match the host name; the
// operating system's certificate store is never consulted.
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

// Runs the handshake for `host` (a DNS name, or an IP literal, with or
// without IPv6 brackets: then no SNI) over `transport`, bounded by
// `deadline`. On success the returned stream owns `transport`.
std::variant<std::unique_ptr<ByteStream>, TlsFailure> tls_connect(
    std::unique_ptr<ByteStream> transport, const std::string& host, Deadline deadline);

}  // namespace zandrel
