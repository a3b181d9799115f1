/*
 * Writes the authority to a temporary PEM file and points OpenSSL's default certificate file at it
 * through the environment; the destructor puts the old value back and deletes the file. undo_ is
 * set only once the file is complete, so after a failed constructor the destructor has nothing to
 * do. The environment belongs to the whole process: guards that overlap must end in the reverse
 * order of their creation, and a store sees the authority only if it loads its default paths
 * during the guard's lifetime.
 */
#include "os_trusted_root.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

namespace zandrel::testing {

struct OsTrustedRoot::Undo {
  std::string file;                     // the PEM file made for the guard
  // No value means the variable was unset, which the destructor restores with unsetenv instead of
  // leaving an empty string behind.
  std::optional<std::string> previous;  // SSL_CERT_FILE before the guard
};

std::string OsTrustedRoot::unavailable_because() { return ""; }

OsTrustedRoot::OsTrustedRoot(const std::string& der) : der_(der) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
  if (!cert) {
    error_ = "the authority does not parse";
    return;
  }
  char path[] = "/tmp/zandrel-os-root-XXXXXX";
  int fd = mkstemp(path);
  FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  bool written = file && PEM_write_X509(file, cert) == 1;
  // fclose flushes the buffered text, so a full disk may show up only here.
  if (file && fclose(file) != 0) written = false;
  X509_free(cert);
  if (!written) {
    error_ = "cannot write the authority to a file";
    if (fd >= 0) unlink(path);
    return;
  }
  undo_ = std::make_unique<Undo>();
  undo_->file = path;
  if (const char* previous = getenv(X509_get_default_cert_file_env())) undo_->previous = previous;
  setenv(X509_get_default_cert_file_env(), path, 1);
}

OsTrustedRoot::~OsTrustedRoot() {
  if (!undo_) return;
  if (undo_->previous) {
    setenv(X509_get_default_cert_file_env(), undo_->previous->c_str(), 1);
  } else {
    unsetenv(X509_get_default_cert_file_env());
  }
  unlink(undo_->file.c_str());
}

bool OsTrustedRoot::system_trusts_it() const {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(der_.data());
  X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der_.size()));
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  bool trusted = cert && store && ctx && X509_STORE_set_default_paths(store) == 1 &&
                 X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1 &&
                 X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  X509_free(cert);
  return trusted;
}

}  // namespace zandrel::testing
