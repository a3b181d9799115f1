// TLS client on SChannel, through SSPI. SChannel runs the protocol; this file
// moves the records between SChannel's buffers and the transport stream, so
// the transport's deadlines bound every step.
//
// SChannel is told to leave validation to us (manual validation), and Wine's
// validates nothing in any case: the server's chain is checked here, against
// the trust context's chain engine, whose only roots are its own, so the system's
// root store never decides. This check is the only one; it must stand alone.
#include "platform/tls_client.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
// SCH_CREDENTIALS and TLS_PARAMETERS, the form that can enable TLS 1.3.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/utf16.h"
#include "win_owned.h"

namespace zandrel::platform {
namespace {

// --- Texts -----------------------------------------------------------------

struct StatusName {
  long code;
  const char* name;
  const char* meaning;
};

#define STATUS(code, meaning) {static_cast<long>(code), #code, meaning}
// The codes a TLS client can meet, for systems that have no text for them
// (Wine has none for any of these).
constexpr StatusName kStatusNames[] = {
    STATUS(SEC_E_INSUFFICIENT_MEMORY, "not enough memory"),
    STATUS(SEC_E_INVALID_HANDLE, "invalid handle"),
    STATUS(SEC_E_UNSUPPORTED_FUNCTION, "function not supported"),
    STATUS(SEC_E_TARGET_UNKNOWN, "target unknown"),
    STATUS(SEC_E_INTERNAL_ERROR, "internal error of the security package"),
    STATUS(SEC_E_SECPKG_NOT_FOUND, "security package not found"),
    STATUS(SEC_E_INVALID_TOKEN, "the message from the peer is not valid TLS"),
    STATUS(SEC_E_NO_CREDENTIALS, "no credentials available"),
    STATUS(SEC_E_MESSAGE_ALTERED, "the message was altered"),
    STATUS(SEC_E_NO_AUTHENTICATING_AUTHORITY, "no authority could be contacted"),
    STATUS(SEC_E_CONTEXT_EXPIRED, "the TLS session has ended"),
    STATUS(SEC_E_INCOMPLETE_MESSAGE, "incomplete message"),
    STATUS(SEC_E_BUFFER_TOO_SMALL, "buffer too small"),
    STATUS(SEC_E_WRONG_PRINCIPAL, "the server's name does not match"),
    STATUS(SEC_E_UNTRUSTED_ROOT, "the certificate chain ends at an untrusted root"),
    STATUS(SEC_E_ILLEGAL_MESSAGE, "the peer sent an unexpected message or alert"),
    STATUS(SEC_E_CERT_UNKNOWN, "unknown certificate"),
    STATUS(SEC_E_CERT_EXPIRED, "the certificate has expired"),
    STATUS(SEC_E_DECRYPT_FAILURE, "the message could not be decrypted"),
    STATUS(SEC_E_ALGORITHM_MISMATCH, "client and server have no protocol or cipher in common"),
    STATUS(SEC_E_INVALID_PARAMETER, "invalid parameter"),
    STATUS(SEC_I_INCOMPLETE_CREDENTIALS, "the server asks for a client certificate"),
    STATUS(CERT_E_EXPIRED, "the certificate is outside its validity period"),
    STATUS(CERT_E_VALIDITYPERIODNESTING, "validity periods of the chain do not nest"),
    STATUS(CERT_E_ROLE, "a certificate that may only be a leaf is used as an authority"),
    STATUS(CERT_E_PURPOSE, "the certificate is not for this purpose"),
    STATUS(CERT_E_UNTRUSTEDROOT, "the certificate chain ends at an untrusted root"),
    STATUS(CERT_E_CHAINING, "the certificate chain does not reach a trusted root"),
    STATUS(CERT_E_REVOKED, "the certificate has been revoked"),
    STATUS(CERT_E_CN_NO_MATCH, "the certificate's name does not match the host"),
    STATUS(CERT_E_WRONG_USAGE, "the certificate is not valid for this usage"),
    STATUS(TRUST_E_NOSIGNATURE, "no signature present"),
    STATUS(TRUST_E_FAIL, "trust verification failed"),
    STATUS(TRUST_E_CERT_SIGNATURE, "the certificate's signature does not verify"),
    STATUS(TRUST_E_BASIC_CONSTRAINTS, "the basic constraints of the chain are not met"),
};
#undef STATUS

// "{message} ({NAME}, 0x{code})": the system's text when it has one, ours
// otherwise.
std::string status_text(long code) {
  const StatusName* known = nullptr;
  for (const StatusName& entry : kStatusNames) {
    if (entry.code == code) known = &entry;
  }
  std::string message = system_message(code);
  // The text goes before a parenthesis: its closing full stop goes too.
  while (!message.empty() && (message.back() == '.' || message.back() == ' ' ||
                              message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  if (message.empty()) message = known ? known->meaning : "unknown error";

  char hex[16];
  (void)snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code) & 0xFFFFFFFFul);
  return message + " (" + (known ? std::string(known->name) + ", " : std::string()) + hex + ")";
}

// --- Owned handles ---------------------------------------------------------

struct CertStoreClose {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
struct CertContextFree {
  void operator()(const CERT_CONTEXT* cert) const { CertFreeCertificateContext(cert); }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
struct ChainEngineFree {
  void operator()(void* engine) const { CertFreeCertificateChainEngine(engine); }
};
using CertStorePtr = std::unique_ptr<void, CertStoreClose>;
using CertContextPtr = std::unique_ptr<const CERT_CONTEXT, CertContextFree>;
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;
using ChainEnginePtr = std::unique_ptr<void, ChainEngineFree>;

// An SSPI credentials handle and security context, freed together.
struct Session {
  CredHandle cred{};
  CtxtHandle ctx{};
  bool has_cred = false;
  bool has_ctx = false;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (has_ctx) DeleteSecurityContext(&ctx);
    if (has_cred) FreeCredentialsHandle(&cred);
  }
};

// A token SSPI allocated for us (ISC_REQ_ALLOCATE_MEMORY).
struct ContextBufferFree {
  void operator()(void* buffer) const { FreeContextBuffer(buffer); }
};
using ContextBufferPtr = std::unique_ptr<void, ContextBufferFree>;

// --- Certificate validation --------------------------------------------------

std::optional<std::vector<unsigned char>> ip_address_bytes(const std::string& host) {
  unsigned char v4[4];
  if (inet_pton(AF_INET, host.c_str(), v4) == 1) return std::vector<unsigned char>(v4, v4 + 4);
  unsigned char v6[16];
  if (inet_pton(AF_INET6, host.c_str(), v6) == 1) return std::vector<unsigned char>(v6, v6 + 16);
  return std::nullopt;
}

// True when the certificate lists `address` among its subject alternative
// names. The SSL policy matches DNS names only.
bool certificate_has_ip(const CERT_CONTEXT* cert, const std::vector<unsigned char>& address) {
  const CERT_INFO* info = cert->pCertInfo;
  const CERT_EXTENSION* extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (!extension) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG,
                           /*pDecodePara=*/nullptr, &names, &size)) {
    return false;
  }
  LocalMemory<CERT_ALT_NAME_INFO> owned(names);
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
        entry.IPAddress.cbData == address.size() &&
        std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Which check a chain's trust status fails, most basic first: a chain that
// does not reach a trusted root says nothing about its dates.
BridgeError chain_failure(DWORD status) {
  if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) {
    long code = (status & CERT_TRUST_IS_PARTIAL_CHAIN) ? CERT_E_CHAINING : CERT_E_UNTRUSTEDROOT;
    return tls_failure("untrusted certificate", status_text(code));
  }
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) {
    return tls_failure("expired certificate",
                       status_text(CERT_E_EXPIRED));
  }
  if (status & CERT_TRUST_IS_REVOKED) {
    return tls_failure("untrusted certificate",
                       status_text(CERT_E_REVOKED));
  }
  if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) {
    return tls_failure("untrusted certificate",
                       status_text(TRUST_E_CERT_SIGNATURE));
  }
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) {
    return tls_failure("untrusted certificate",
                       status_text(CERT_E_WRONG_USAGE));
  }
  char hex[16];
  (void)snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
  return tls_failure("untrusted certificate",
                     std::string("the certificate chain is not valid (trust status ") + hex + ")");
}

BridgeError policy_failure(long code, const std::string& host) {
  switch (code) {
    case CERT_E_CN_NO_MATCH:
      return tls_failure("certificate is not valid for '" + host + "'", status_text(code));
    case CERT_E_EXPIRED:
      return tls_failure("expired certificate", status_text(code));
    default:
      return tls_failure("untrusted certificate", status_text(code));
  }
}

BridgeError os_setup_failure(const char* what) {
  return tls_failure(what,
                     status_text(HRESULT_FROM_WIN32(GetLastError())));
}

}  // namespace

// The roots' store and the chain engine that trusts them alone. Building
// them parses every root, so they are made once per context (the built-in
// one lives as long as the process) rather than once per connection.
struct TrustContext::Ready {
  CertStorePtr root_store;
  ChainEnginePtr engine;
};

TrustContext::TrustContext(std::span<const DerCertificate> roots) {
  CertStorePtr root_store(CertOpenStore(CERT_STORE_PROV_MEMORY, /*dwEncodingType=*/0,
                                        /*hCryptProv=*/0, /*dwFlags=*/0, /*pvPara=*/nullptr));
  if (!root_store) {
    setup_failure_ = os_setup_failure("cannot create the root store");
    return;
  }
  for (const DerCertificate& der : roots) {
    CertAddEncodedCertificateToStore(root_store.get(), X509_ASN_ENCODING, der.data(),
                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_ALWAYS,
                                     /*ppCertContext=*/nullptr);
  }

  // The structure is passed only up to dwExclusiveFlags: older chain engines
  // (and Wine's) refuse the full size, and the exclusive root alone is what
  // matters here.
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
  config.hExclusiveRoot = root_store.get();
  HCERTCHAINENGINE raw_engine = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &raw_engine)) {
    setup_failure_ = os_setup_failure("cannot create the certificate chain engine");
    return;
  }
  ready_ = std::make_unique<Ready>(Ready{std::move(root_store), ChainEnginePtr(raw_engine)});
}

TrustContext::~TrustContext() = default;

namespace {

// Accepts the server's certificate only when its chain, built from what the
// server sent, ends at one of the roots of `trust`, is valid now and for
// server authentication, and names `host`. Both the chain's status and the
// SSL policy must be clean: some systems' policy passes an incomplete chain.
Status verify_server(const CtxtHandle& ctx, const std::string& host,
                     const TrustContext::Ready& trust) {
  const CERT_CONTEXT* raw_cert = nullptr;
  SECURITY_STATUS status = QueryContextAttributesW(const_cast<CtxtHandle*>(&ctx),
                                                   SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw_cert);
  if (status != SEC_E_OK || !raw_cert) {
    return tls_failure("untrusted certificate",
                       "the server sent no certificate");
  }
  CertContextPtr cert(raw_cert);

  char server_auth_oid[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {server_auth_oid};
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof chain_para;
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* raw_chain = nullptr;
  if (!CertGetCertificateChain(trust.engine.get(), cert.get(), /*pTime=*/nullptr,
                               cert->hCertStore, &chain_para, /*dwFlags=*/0,
                               /*pvReserved=*/nullptr, &raw_chain)) {
    return os_setup_failure("cannot build the certificate chain");
  }
  ChainPtr chain(raw_chain);
  if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
    return chain_failure(chain->TrustStatus.dwErrorStatus);
  }

  std::optional<std::vector<unsigned char>> ip = ip_address_bytes(host);
  std::wstring server_name = utf8_to_utf16_lossy(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl_para{};
  ssl_para.cbSize = sizeof ssl_para;
  ssl_para.dwAuthType = AUTHTYPE_SERVER;
  // The policy matches DNS names only; without a name it checks none, and
  // an IP host is matched below.
  ssl_para.pwszServerName = ip ? nullptr : server_name.data();
  CERT_CHAIN_POLICY_PARA policy_para{};
  policy_para.cbSize = sizeof policy_para;
  policy_para.pvExtraPolicyPara = &ssl_para;
  CERT_CHAIN_POLICY_STATUS policy_status{};
  policy_status.cbSize = sizeof policy_status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy_para,
                                        &policy_status)) {
    return os_setup_failure("cannot check the certificate policy");
  }
  if (policy_status.dwError != 0) {
    return policy_failure(static_cast<long>(policy_status.dwError), host);
  }
  if (ip && !certificate_has_ip(cert.get(), *ip)) return policy_failure(CERT_E_CN_NO_MATCH, host);
  return {};
}

// --- Credentials -------------------------------------------------------------

constexpr DWORD kCredFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;

// TLS 1.2 and 1.3 where the system has them. Newer systems take the
// SCH_CREDENTIALS form, the only one that can enable TLS 1.3; older ones
// refuse it and get the SCHANNEL_CRED form with TLS 1.2 alone. Some systems
// accept the newer form but ignore its protocol list, so the negotiated
// version is checked after the handshake as well.
SECURITY_STATUS acquire_credentials(CredHandle& cred) {
  wchar_t package[] = UNISP_NAME_W;

  TLS_PARAMETERS tls_parameters{};
  tls_parameters.grbitDisabledProtocols =
      ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
  SCH_CREDENTIALS modern{};
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = kCredFlags;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &tls_parameters;
  SECURITY_STATUS status = AcquireCredentialsHandleW(
      /*pszPrincipal=*/nullptr, package, SECPKG_CRED_OUTBOUND, /*pvLogonId=*/nullptr, &modern,
      /*pGetKeyFn=*/nullptr, /*pvGetKeyArgument=*/nullptr, &cred, /*ptsExpiry=*/nullptr);
  if (status == SEC_E_OK) return status;

  SCHANNEL_CRED legacy{};
  legacy.dwVersion = SCHANNEL_CRED_VERSION;
  legacy.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  legacy.dwFlags = kCredFlags;
  return AcquireCredentialsHandleW(/*pszPrincipal=*/nullptr, package, SECPKG_CRED_OUTBOUND,
                                   /*pvLogonId=*/nullptr, &legacy, /*pGetKeyFn=*/nullptr,
                                   /*pvGetKeyArgument=*/nullptr, &cred, /*ptsExpiry=*/nullptr);
}

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

// --- The stream --------------------------------------------------------------

class SchannelStream final : public ByteStream {
 public:
  SchannelStream(std::unique_ptr<ByteStream> transport, const std::string& host)
      : transport_(std::move(transport)), host_(host) {}

  Status connect(const TrustContext::Ready& trust, Deadline deadline) {
    SECURITY_STATUS status = acquire_credentials(session_.cred);
    if (status != SEC_E_OK) {
      return tls_failure("TLS setup failed", status_text(status));
    }
    session_.has_cred = true;

    // No SNI for an IP literal: SChannel sends the target name as SNI.
    bool ip = ip_address_bytes(host_).has_value();
    target_ = ip ? std::wstring() : utf8_to_utf16_lossy(host_);
    if (Status done = negotiate(deadline); !done) return done;

    // Systems that take SCH_CREDENTIALS but ignore its protocol list (Wine)
    // complete an older handshake; it is refused here, before any data.
    SecPkgContext_ConnectionInfo info{};
    if (QueryContextAttributesW(&session_.ctx, SECPKG_ATTR_CONNECTION_INFO, &info) == SEC_E_OK &&
        (info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) == 0) {
      return tls_failure("TLS handshake failed",
                         "the server offered only protocol versions older than TLS 1.2");
    }
    if (Status verified = verify_server(session_.ctx, host_, trust); !verified) return verified;
    status = QueryContextAttributesW(&session_.ctx, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (status != SEC_E_OK) {
      return tls_failure("TLS handshake failed", status_text(status));
    }
    return {};
  }

  Status write_all(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      size_t part = std::min<size_t>(data.size(), sizes_.cbMaximumMessage);
      std::string record(sizes_.cbHeader + part + sizes_.cbTrailer, '\0');
      std::memcpy(record.data() + sizes_.cbHeader, data.data(), part);
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
          {static_cast<unsigned long>(part), SECBUFFER_DATA, record.data() + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes_.cbHeader + part},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = EncryptMessage(&session_.ctx, 0, &desc, 0);
      if (status != SEC_E_OK) {
        return BridgeError("TLS write failed: " + status_text(status));
      }
      record.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      if (Status sent = transport_->write_all(record, deadline); !sent) return sent;
      data.remove_prefix(part);
    }
    return {};
  }

  Result<size_t> read_some(char* buffer, size_t size, Deadline deadline) override {
    if (size == 0) return size_t{0};
    for (;;) {
      if (plain_pos_ < plain_.size()) {
        size_t n = std::min(size, plain_.size() - plain_pos_);
        std::memcpy(buffer, plain_.data() + plain_pos_, n);
        plain_pos_ += n;
        return n;
      }
      if (closed_) return size_t{0};
      if (!incoming_.empty()) {
        if (Status decrypted = decrypt(deadline); !decrypted) return std::move(decrypted).error();
        if (plain_pos_ < plain_.size() || closed_) continue;
        if (!need_more_) continue;
      }
      auto got = receive(deadline);
      if (!got) return got;
      if (got.value() == 0) {
        // The peer closed the connection without a TLS close message: the
        // end of the stream, unless a record was cut off.
        if (!incoming_.empty()) {
          return BridgeError("TLS read failed: the connection closed in the middle of a record");
        }
        closed_ = true;
      }
    }
  }

 private:
  // Decrypts the records in incoming_ into plain_. Sets need_more_ when a
  // record is incomplete. Returns an error only when the session fails.
  Status decrypt(Deadline deadline) {
    need_more_ = false;
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(incoming_.size()), SECBUFFER_DATA, incoming_.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = DecryptMessage(&session_.ctx, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_more_ = true;
      return {};
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
      return BridgeError("TLS read failed: " + status_text(status));
    }
    std::string plain;
    std::string extra;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
        plain.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
      } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) {
        extra.assign(incoming_.data() + incoming_.size() - b.cbBuffer, b.cbBuffer);
      }
    }
    plain_ = std::move(plain);
    plain_pos_ = 0;
    incoming_ = std::move(extra);
    if (status == SEC_I_CONTEXT_EXPIRED) {
      // The peer sent its close message: nothing after it counts.
      closed_ = true;
      incoming_.clear();
    } else if (status == SEC_I_RENEGOTIATE) {
      // TLS 1.3 post-handshake messages (tickets, key updates) and TLS 1.2
      // renegotiation go back through the handshake, starting with the
      // bytes that followed the record.
      if (Status done = negotiate(deadline); !done) return done;
    }
    return {};
  }

  // Appends the next bytes from the peer to incoming_; 0 at end of stream.
  Result<size_t> receive(Deadline deadline) {
    char chunk[16 * 1024];
    auto got = transport_->read_some(chunk, sizeof chunk, deadline);
    if (got) incoming_.append(chunk, got.value());
    return got;
  }

  // Sends a token SSPI produced, then frees it.
  Status send_token(SecBuffer& token, Deadline deadline) {
    ContextBufferPtr owned(token.pvBuffer);
    if (token.cbBuffer == 0 || !token.pvBuffer) return {};
    return transport_->write_all(
        std::string_view(static_cast<const char*>(token.pvBuffer), token.cbBuffer), deadline);
  }

  // Runs InitializeSecurityContext until the handshake completes, starting
  // with whatever is in incoming_ (nothing for a new session; the bytes after
  // the record for a renegotiation). Leftover bytes stay in incoming_.
  Status negotiate(Deadline deadline) {
    const wchar_t* target = target_.empty() ? nullptr : target_.c_str();
    bool need_input = false;
    for (;;) {
      if (need_input) {
        auto got = receive(deadline);
        if (!got) return tls_stream_failure(std::move(got).error());
        if (got.value() == 0) return closed_during_handshake();
      }
      bool first = !session_.has_ctx;
      SecBuffer in[2] = {
          {static_cast<unsigned long>(incoming_.size()), SECBUFFER_TOKEN, incoming_.data()},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
      unsigned long attributes = 0;
      SECURITY_STATUS status = InitializeSecurityContextW(
          &session_.cred, first ? nullptr : &session_.ctx, const_cast<wchar_t*>(target),
          kContextFlags, /*Reserved1=*/0, /*TargetDataRep=*/0, first ? nullptr : &in_desc,
          /*Reserved2=*/0, &session_.ctx, &out_desc, &attributes, /*ptsExpiry=*/nullptr);
      if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) {
        session_.has_ctx = true;
      }
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        // Reads in pieces of any size: SChannel keeps nothing, so the whole
        // message goes in again once more bytes have come.
        ContextBufferPtr unused(out[0].pvBuffer);
        need_input = true;
        continue;
      }
      // An alert for the peer may come with a failure; it is sent on a
      // best-effort basis.
      Status sent = send_token(out[0], deadline);
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
        return tls_failure("TLS handshake failed",
                           status_text(status));
      }
      if (!sent) return tls_stream_failure(std::move(sent).error());
      if (!first) {
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
          incoming_ = incoming_.substr(incoming_.size() - in[1].cbBuffer);
        } else {
          incoming_.clear();
        }
      }
      if (status == SEC_E_OK) return {};
      need_input = incoming_.empty();
    }
  }

  BridgeError closed_during_handshake() {
    return tls_failure("TLS handshake failed",
                       "the server closed the connection during the handshake");
  }

  std::unique_ptr<ByteStream> transport_;
  std::string host_;
  std::wstring target_;  // the SNI name; empty for an IP host
  Session session_;
  SecPkgContext_StreamSizes sizes_{};
  std::string incoming_;  // bytes from the peer not yet consumed by SChannel
  std::string plain_;     // decrypted bytes not yet handed out
  size_t plain_pos_ = 0;
  bool need_more_ = false;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<ByteStream>> start_tls(std::unique_ptr<ByteStream> transport,
                                              const std::string& host,
                                              const TrustContext& trust, Deadline deadline) {
  if (!trust.ready()) return trust.setup_failure();
  auto stream = std::make_unique<SchannelStream>(std::move(transport), host);
  if (Status done = stream->connect(*trust.ready(), deadline); !done) return std::move(done).error();
  return std::unique_ptr<ByteStream>(std::move(stream));
}

}  // namespace zandrel::platform
