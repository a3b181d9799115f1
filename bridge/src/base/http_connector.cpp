/*
 * Builds the connectors that open a TCP stream and, for https, layer TLS over it; both public
 * functions share one lambda factory and differ only in the trust pointer it captures.
 */
#include "base/http_client.h"
#include "base/tls.h"
#include "platform/socket.h"

namespace zandrel {

namespace {

// `trust` null: the built-in web roots, made ready only when an https URL
// needs them, so that plain http never pays for parsing them.
Connector connector_trusting(const TrustContext* trust) {
  return [trust](const Url& url, Deadline connect_deadline,
                 Deadline exchange_deadline) -> std::variant<std::unique_ptr<ByteStream>, TransportError> {
    auto connected = platform::connect_tcp(url.host_for_connect(), url.port_or_default(),
                                           connect_deadline);
    // Each kind handled below returns, so the std::get after this block finds a stream; a kind
    // without a case would reach it and throw std::bad_variant_access.
    if (auto* failure = std::get_if<platform::ConnectFailure>(&connected)) {
      // Uses url.host, which keeps IPv6 brackets, so ::1 over https reads "[::1]:443", while
      // connecting takes the bare address.
      const std::string netloc = url.host + ":" + std::to_string(url.port_or_default());
      switch (failure->kind) {
        case platform::ConnectFailure::Kind::Resolve:
          return TransportError{TransportKind::Dns, {}, "resolve dns name '" + netloc + "'",
                                failure->text};
        case platform::ConnectFailure::Kind::NoAddress:
          return TransportError{TransportKind::Dns, {}, "No ip address for " + url.host, {}};
        case platform::ConnectFailure::Kind::Connect:
          return TransportError{TransportKind::ConnectionFailed, {}, "Connect error",
                                failure->text};
      }
    }
    auto stream = std::get<std::unique_ptr<ByteStream>>(std::move(connected));
    // An exact comparison suffices because parse_url() lower-cases the scheme.
    if (url.scheme != "https") return stream;
    // The TCP stream is moved away here, so a failed handshake cannot fall back to plain text.
    auto secured = tls_connect(std::move(stream), url.host_for_connect(),
                               trust ? *trust : web_trust(), exchange_deadline);
    if (auto* failure = std::get_if<TlsFailure>(&secured)) {
      return TransportError{TransportKind::ConnectionFailed, {}, "tls connection init failed",
                            failure->text};
    }
    return std::get<std::unique_ptr<ByteStream>>(std::move(secured));
  };
}

}  // namespace

Connector socket_connector() { return connector_trusting(nullptr); }

// Keeps the address only: a temporary bound to `trust` would dangle once the connector is used
// later.
Connector socket_connector(const TrustContext& trust) { return connector_trusting(&trust); }

}  // namespace zandrel
