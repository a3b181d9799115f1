// TLS client over a connected byte stream, on the system's own TLS library:
// OpenSSL on POSIX, SChannel (through SSPI) on Windows. The caller hands in
// the only roots to trust, as a TrustContext; the system's certificate store
// is never read.
//
// Both implementations enforce the same policy: TLS 1.2 or newer, the peer's
// chain must end at one of `roots`, the certificate must be valid now and
// match `host` (a DNS name, or an IP literal matched against the
// certificate's IP addresses; SNI is sent for DNS names only).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "core/error.h"
#include "platform/byte_stream.h"

namespace zandrel::platform {

// A TLS failure is a BridgeError whose outermost message says which check or
// step failed, in words ("untrusted certificate", "expired certificate",
// "certificate not yet valid", "certificate is not valid for '{host}'",
// "TLS handshake failed", "TLS setup failed", "timed out during TLS
// handshake"...), followed by the underlying cause (the TLS library's or the
// system's text, or the stream's error) when there is one. A handshake that
// runs out of time is of kind TimedOut.
inline BridgeError tls_failure(std::string what, std::string cause) {
  BridgeError error(std::move(what));
  if (cause.empty()) return error;
  return std::move(error).caused_by(std::move(cause));
}

// The failure for a transport error met during the handshake.
inline BridgeError tls_stream_failure(BridgeError error) {
  if (error.timed_out()) return BridgeError("timed out during TLS handshake", ErrorKind::TimedOut);
  return std::move(error).context("TLS handshake");
}

// A root certificate, DER encoded.
using DerCertificate = std::span<const unsigned char>;

// The certificates a TLS client trusts, made ready for the system's TLS
// library once and then shared by every connection that uses it: OpenSSL, a
// client context whose store holds the roots; SChannel, a root store and a
// chain engine that knows no other roots. Safe to use from several threads.
class TrustContext {
 public:
  // A root that does not parse is left out rather than failing every
  // connection; the built-in set is checked when it is generated. When the
  // library cannot make the context at all, every connection made with it
  // fails with that cause.
  explicit TrustContext(std::span<const DerCertificate> roots);
  ~TrustContext();
  TrustContext(const TrustContext&) = delete;
  TrustContext& operator=(const TrustContext&) = delete;

  struct Ready;  // what the back-end keeps; defined by each implementation
  const Ready* ready() const { return ready_.get(); }
  // Why the context could not be made; meaningful when ready() is null.
  const BridgeError& setup_failure() const { return setup_failure_; }

 private:
  std::unique_ptr<Ready> ready_;
  BridgeError setup_failure_{"TLS setup failed"};
};

// Starts TLS over the connected `transport`: runs the client handshake for
// `host`, trusting exactly the roots of `trust`; every read and write is
// bounded by `deadline`. On success the returned stream owns `transport` and
// its reads and writes are bounded by the deadlines handed to them. A read
// returns 0 when the peer closes the TLS session or the stream.
// REQUIRES: `host` without IPv6 brackets (Url::host_for_connect()).
Result<std::unique_ptr<ByteStream>> start_tls(std::unique_ptr<ByteStream> transport,
                                              const std::string& host,
                                              const TrustContext& trust, Deadline deadline);

}  // namespace zandrel::platform
