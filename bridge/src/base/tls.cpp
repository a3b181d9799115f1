#include "base/tls.h"

#include <vector>

#include "base/web_roots.h"

namespace zandrel {

const TrustContext& web_trust() {
  static const TrustContext* const trust = [] {
    std::vector<platform::DerCertificate> roots;
    for (const WebRoot& root : web_roots()) roots.push_back(root.der);
    return new TrustContext(roots);
  }();
  return *trust;
}

std::variant<std::unique_ptr<ByteStream>, TlsFailure> tls_connect(
    std::unique_ptr<ByteStream> transport, const std::string& host, const TrustContext& trust,
    Deadline deadline) {
  // URLs write IPv6 hosts in brackets; certificates and SNI do not.
  std::string bare_host = host;
  if (bare_host.size() >= 2 && bare_host.front() == '[' && bare_host.back() == ']') {
    bare_host = bare_host.substr(1, bare_host.size() - 2);
  }
  return platform::tls_client_connect(std::move(transport), bare_host, trust, deadline);
}

}  // namespace zandrel
