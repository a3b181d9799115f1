#include "base/transport_error.h"

#include <string>

namespace zandrel {

namespace {

const char* transport_kind_text(TransportKind kind) {
  switch (kind) {
    case TransportKind::InvalidUrl: return "Bad URL";
    case TransportKind::UnknownScheme: return "Unknown Scheme";
    case TransportKind::Dns: return "Dns Failed";
    case TransportKind::InsecureRequestHttpsOnly:
      return "Insecure request attempted with https_only set";
    case TransportKind::ConnectionFailed: return "Connection Failed";
    case TransportKind::TooManyRedirects: return "Too Many Redirects";
    case TransportKind::BadStatus: return "Bad Status";
    case TransportKind::BadHeader: return "Bad Header";
    case TransportKind::Io: return "Network Error";
    case TransportKind::InvalidProxyUrl: return "Malformed proxy";
    case TransportKind::ProxyConnect: return "Proxy failed to connect";
    case TransportKind::ProxyUnauthorized: return "Provided proxy credentials are incorrect";
    case TransportKind::HttpStatus: return "HTTP status error";
  }
  return "Network Error";
}

}  // namespace

BridgeError transport_error(std::string_view url, TransportKind kind, std::string_view detail,
                            std::string_view cause) {
  std::string message;
  if (!url.empty()) message.append(url).append(": ");
  message.append(transport_kind_text(kind));
  if (!detail.empty()) message.append(": ").append(detail);
  BridgeError error(std::move(message));
  if (!cause.empty()) error = std::move(error).caused_by(std::string(cause));
  return error;
}

}  // namespace zandrel
