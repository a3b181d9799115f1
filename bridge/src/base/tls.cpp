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

}  // namespace zandrel
