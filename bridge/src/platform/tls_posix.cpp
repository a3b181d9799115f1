// TLS client on OpenSSL. OpenSSL never touches the socket: it reads and
// writes memory buffers, and this file moves the bytes between those buffers
// and the transport stream, so the transport's deadlines bound every step.
#include "platform/tls_client.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zandrel::platform {
namespace {

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct X509StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreFree>;

// Only ECDHE key exchange (forward secrecy) with AEAD ciphers for TLS 1.2;
// TLS 1.3 suites are all of that kind and keep OpenSSL's defaults.
constexpr char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// The OpenSSL error queue as one line (its first entry, which names the
// failing step), emptied so that later calls start clean.
std::string openssl_error_text(const char* fallback) {
  unsigned long code = ERR_get_error();
  std::string text = fallback;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text = buffer;
  }
  ERR_clear_error();
  return text;
}

bool is_ip_literal(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Says which certificate check failed, from the verification result.
BridgeError certificate_failure(long result, const std::string& host) {
  std::string cause = X509_verify_cert_error_string(result);
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return tls_failure("expired certificate", cause);
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return tls_failure("certificate not yet valid", cause);
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return tls_failure("certificate is not valid for '" + host + "'", cause);
    default:
      return tls_failure("untrusted certificate", cause);
  }
}

// Builds the context: the given roots as the whole trust store, TLS 1.2 at
// least, peer verification on. Returns null with `error` set on failure.
SslCtxPtr make_context(std::span<const DerCertificate> roots, std::string& error) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) {
    error = openssl_error_text("cannot create TLS context");
    return nullptr;
  }
  X509StorePtr store(X509_STORE_new());
  if (!store) {
    error = openssl_error_text("cannot create certificate store");
    return nullptr;
  }
  for (const DerCertificate& der : roots) {
    const unsigned char* data = der.data();
    X509Ptr cert(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
    // A root that does not parse is left out rather than failing every
    // connection; the built-in set is checked when it is generated.
    if (!cert || X509_STORE_add_cert(store.get(), cert.get()) != 1) ERR_clear_error();
  }
  SSL_CTX_set_cert_store(ctx.get(), store.release());
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(ctx.get(), kTls12Ciphers) != 1) {
    error = openssl_error_text("cannot set TLS versions or ciphers");
    return nullptr;
  }
  // Peers that close the connection without a TLS close message are common;
  // their end of stream counts as the end, as it does for plain HTTP.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  return ctx;
}

class OpenSslStream final : public ByteStream {
 public:
  OpenSslStream(std::unique_ptr<ByteStream> transport, SslCtxPtr ctx, SslPtr ssl, BIO* in,
                BIO* out)
      : transport_(std::move(transport)),
        ctx_(std::move(ctx)),
        ssl_(std::move(ssl)),
        in_(in),
        out_(out) {}

  // Runs the handshake to its end.
  Status handshake(const std::string& host, Deadline deadline) {
    for (;;) {
      int rc = SSL_do_handshake(ssl_.get());
      int ssl_error = SSL_get_error(ssl_.get(), rc);
      if (rc == 1) {
        if (Status sent = flush(deadline); !sent) return tls_stream_failure(std::move(sent).error());
        return {};
      }
      if (ssl_error == SSL_ERROR_WANT_READ) {
        if (Status sent = flush(deadline); !sent) return tls_stream_failure(std::move(sent).error());
        auto got = fill(deadline);
        if (!got) return tls_stream_failure(std::move(got).error());
        if (got.value() == 0) {
          return tls_failure("TLS handshake failed",
                             "the server closed the connection during the handshake");
        }
        continue;
      }
      // The failure alert (if OpenSSL made one) is sent on a best-effort
      // basis; the connection is dropped either way.
      (void)flush(deadline);
      long verify = SSL_get_verify_result(ssl_.get());
      if (verify != X509_V_OK) {
        ERR_clear_error();
        return certificate_failure(verify, host);
      }
      return tls_failure("TLS handshake failed",
                         openssl_error_text("the TLS library reported no cause"));
    }
  }

  // Encrypts and sends `data` a piece at a time: what OpenSSL writes waits
  // in the memory BIO until it is flushed, and a message of many megabytes
  // must not be held a second time there, encrypted.
  Status write_all(std::string_view data, Deadline deadline) override {
    constexpr size_t kPiece = size_t{64} * 1024;
    while (!data.empty()) {
      size_t written = 0;
      int rc = SSL_write_ex(ssl_.get(), data.data(), std::min(data.size(), kPiece), &written);
      if (rc != 1) {
        int ssl_error = SSL_get_error(ssl_.get(), rc);
        if (ssl_error != SSL_ERROR_WANT_READ) {
          return BridgeError("TLS write failed: " + openssl_error_text("no cause given"));
        }
        // A TLS 1.2 renegotiation needs the peer's answer before more can go.
        if (Status sent = flush(deadline); !sent) return sent;
        auto got = fill(deadline);
        if (!got) return std::move(got).error();
        if (got.value() == 0) {
          return BridgeError("TLS write failed: the peer closed the connection");
        }
        continue;
      }
      data.remove_prefix(written);
      if (Status sent = flush(deadline); !sent) return sent;
    }
    return flush(deadline);
  }

  Result<size_t> read_some(char* buffer, size_t size, Deadline deadline) override {
    if (size == 0) return size_t{0};
    for (;;) {
      size_t got = 0;
      int rc = SSL_read_ex(ssl_.get(), buffer, size, &got);
      if (rc == 1) return got;
      int ssl_error = SSL_get_error(ssl_.get(), rc);
      if (ssl_error == SSL_ERROR_ZERO_RETURN) return size_t{0};
      if (ssl_error != SSL_ERROR_WANT_READ) {
        return BridgeError("TLS read failed: " + openssl_error_text("no cause given"));
      }
      // Post-handshake messages (TLS 1.3 tickets, key updates) may want an
      // answer before application data comes.
      if (Status sent = flush(deadline); !sent) return std::move(sent).error();
      auto filled = fill(deadline);
      if (!filled) return filled;
      if (filled.value() == 0) BIO_set_mem_eof_return(in_, 0);
    }
  }

 private:
  // Sends whatever OpenSSL has queued for the peer.
  Status flush(Deadline deadline) {
    char* data = nullptr;
    long size = BIO_get_mem_data(out_, &data);
    if (size <= 0) return {};
    Status sent = transport_->write_all(std::string_view(data, static_cast<size_t>(size)), deadline);
    (void)BIO_reset(out_);
    return sent;
  }

  // Hands OpenSSL the next bytes from the peer; 0 when the stream ended.
  Result<size_t> fill(Deadline deadline) {
    char chunk[16 * 1024];
    auto got = transport_->read_some(chunk, sizeof chunk, deadline);
    if (got && got.value() > 0) BIO_write(in_, chunk, static_cast<int>(got.value()));
    return got;
  }

  std::unique_ptr<ByteStream> transport_;
  SslCtxPtr ctx_;
  SslPtr ssl_;
  BIO* in_;   // owned by ssl_
  BIO* out_;  // owned by ssl_
};

}  // namespace

// Parsing the built-in set costs tens of milliseconds of processor time,
// which is why a context is made once and shared by every connection (one
// per message).
struct TrustContext::Ready {
  SslCtxPtr ctx;
};

TrustContext::TrustContext(std::span<const DerCertificate> roots) {
  ERR_clear_error();
  std::string error;
  SslCtxPtr ctx = make_context(roots, error);
  if (ctx) {
    ready_ = std::make_unique<Ready>(Ready{std::move(ctx)});
  } else {
    setup_failure_ = tls_failure("TLS setup failed", error);
  }
}

TrustContext::~TrustContext() = default;

Result<std::unique_ptr<ByteStream>> start_tls(std::unique_ptr<ByteStream> transport,
                                              const std::string& host,
                                              const TrustContext& trust, Deadline deadline) {
  if (!trust.ready()) return trust.setup_failure();
  ERR_clear_error();
  // Each connection holds a reference of its own: it may outlive `trust`.
  SSL_CTX* shared = trust.ready()->ctx.get();
  SSL_CTX_up_ref(shared);
  SslCtxPtr ctx(shared);

  SslPtr ssl(SSL_new(ctx.get()));
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!ssl || !in || !out) {
    BIO_free(in);
    BIO_free(out);
    return tls_failure("TLS setup failed",
                       openssl_error_text("out of memory"));
  }
  // An empty input buffer means "no data yet", not end of stream.
  BIO_set_mem_eof_return(in, -1);
  SSL_set_bio(ssl.get(), in, out);
  SSL_set_connect_state(ssl.get());

  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  bool ok;
  if (is_ip_literal(host)) {
    // Certificates name IP addresses in their own field; no SNI for them.
    ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    ok = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1 &&
         SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1;
  }
  if (!ok) {
    return tls_failure("TLS setup failed for host '" + host + "'",
                       openssl_error_text("the host name is not usable"));
  }

  auto stream = std::make_unique<OpenSslStream>(std::move(transport), std::move(ctx),
                                                std::move(ssl), in, out);
  if (Status done = stream->handshake(host, deadline); !done) return std::move(done).error();
  return std::unique_ptr<ByteStream>(std::move(stream));
}

}  // namespace zandrel::platform
