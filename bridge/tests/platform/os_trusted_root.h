// For tests: makes the operating system's own certificate store trust a
// certificate authority for the guard's lifetime, so a test can show that
// the bridge's TLS ignores that store. POSIX: OpenSSL's default store, moved
// to a file of our own through SSL_CERT_FILE.
#pragma once

#include <memory>
#include <string>

namespace zandrel::testing {

class OsTrustedRoot {
 public:
  // Empty when this system's store can be extended by a test; otherwise why
  // it cannot.
  static std::string unavailable_because();

  // `der`: the authority's certificate, DER encoded. On failure error() says
  // why and nothing was changed.
  explicit OsTrustedRoot(const std::string& der);
  ~OsTrustedRoot();
  OsTrustedRoot(const OsTrustedRoot&) = delete;
  OsTrustedRoot& operator=(const OsTrustedRoot&) = delete;

  const std::string& error() const { return error_; }

  // Whether the system's own verification, with its default store, now
  // accepts the authority as a trusted root (the test's control).
  bool system_trusts_it() const;

 private:
  struct Undo;  // what the guard must undo
  std::string der_;
  std::string error_;
  std::unique_ptr<Undo> undo_;
};

}  // namespace zandrel::testing
