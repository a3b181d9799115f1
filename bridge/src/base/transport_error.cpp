#include "base/transport_error.h"

namespace zandrel {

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

std::string TransportError::text() const {
  std::string out;
  if (!url.empty()) out.append(url).append(": ");
  out.append(transport_kind_text(kind));
  if (!detail.empty()) out.append(": ").append(detail);
  if (!cause.empty()) out.append(": ").append(cause);
  return out;
}

}  // namespace zandrel
