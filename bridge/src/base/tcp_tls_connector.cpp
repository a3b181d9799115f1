#include "base/http_client.h"
#include "base/tls.h"
#include "platform/socket.h"

namespace zandrel {

namespace {

// Each step's failure says which step it was: resolving the name, then
// connecting to one of its addresses, then, for https, the TLS handshake.
// `trust` null: the built-in web roots, made ready only when an https URL
// needs them, so that plain http never pays for parsing them.
Connector connector_trusting(const TrustContext* trust) {
  return [trust](const Url& url, Deadline connect_deadline,
                 Deadline exchange_deadline) -> Result<std::unique_ptr<ByteStream>> {
    const std::string host = url.host_for_connect();
    const uint16_t port = url.port_or_default();
    auto addresses = platform::resolve(host, port, connect_deadline);
    if (!addresses) {
      return BridgeError("resolve dns name '" + url.host + ":" + std::to_string(port) + "'",
                         ErrorKind::NameNotResolved)
          .caused_by(addresses.error().full());
    }
    if (addresses->empty()) {
      return BridgeError("No ip address for " + url.host, ErrorKind::NameNotResolved);
    }
    auto stream = platform::connect_any(*addresses, connect_deadline);
    if (!stream) return BridgeError("Connect error").caused_by(stream.error().full());
    if (url.scheme != "https") return stream;
    auto secured = platform::start_tls(std::move(stream).value(), host,
                                       trust ? *trust : web_trust(), exchange_deadline);
    if (!secured) return BridgeError("tls connection init failed").caused_by(secured.error().full());
    return secured;
  };
}

}  // namespace

Connector tcp_tls_connector() { return connector_trusting(nullptr); }

Connector tcp_tls_connector(const TrustContext& trust) { return connector_trusting(&trust); }

}  // namespace zandrel
