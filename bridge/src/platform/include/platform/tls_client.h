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
#include <variant>

#include "platform/byte_stream.h"

namespace zandrel::platform {

struct TlsFailure {
  enum class Kind {
    Untrusted,     // the chain does not end at a trusted root
    NameMismatch,  // the certificate is not for the host
    Expired,       // the certificate (or one in its chain) is out of its validity period
    Handshake,     // the TLS exchange itself failed (no TLS peer, no common version...)
    TimedOut,      // the deadline passed during the handshake
    Io,            // the underlying stream failed
  };
  Kind kind = Kind::Handshake;
  // The whole line, "{detail}: {cause}" (or the detail alone): says which
  // failure it is, then why.
  std::string text;
  // Which failure it is, in words: "untrusted certificate", "expired
  // certificate", "certificate is not valid for 'host'", "TLS handshake failed"...
  std::string detail;
  // The underlying error alone (the TLS library's or the system's text, or
  // the stream's error); empty when there is none.
  std::string cause;
};

// A failure from its parts: `text` is "{what}: {cause}", or `what` alone
// when there is no cause.
inline TlsFailure tls_failure(TlsFailure::Kind kind, std::string what, std::string cause) {
  std::string text = cause.empty() ? what : what + ": " + cause;
  return TlsFailure{kind, std::move(text), std::move(what), std::move(cause)};
}

// The failure for a transport error met during the handshake.
inline TlsFailure tls_stream_failure(const IoError& error) {
  if (error.kind == IoError::Kind::TimedOut) {
    return tls_failure(TlsFailure::Kind::TimedOut, "timed out during TLS handshake", error.text);
  }
  return tls_failure(TlsFailure::Kind::Io, "TLS handshake", error.text);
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
  const TlsFailure& setup_failure() const { return setup_failure_; }

 private:
  std::unique_ptr<Ready> ready_;
  TlsFailure setup_failure_;
};

// Runs the client handshake for `host` over `transport`, trusting exactly the
// roots of `trust`; every read and write is bounded by `deadline`. On success
// the returned stream owns `transport` and its reads and writes are bounded
// by the deadlines handed to them. A read returns 0 when the peer closes the
// TLS session or the stream.
// REQUIRES: `host` without IPv6 brackets.
std::variant<std::unique_ptr<ByteStream>, TlsFailure> tls_client_connect(
    std::unique_ptr<ByteStream> transport, const std::string& host, const TrustContext& trust,
    Deadline deadline);

}  // namespace zandrel::platform
