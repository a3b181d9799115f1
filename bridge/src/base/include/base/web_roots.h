// The public web root certificates that the bridge trusts for https
// endpoints, compiled in so that every build trusts the same set and the
// operating system's certificate store never decides. The set is generated
// at build time by tools/gen_web_roots.py from bridge/data/web_roots.pem,
// Debian's ca-certificates package (Mozilla part).
#pragma once

#include <span>
#include <string_view>

namespace zandrel {

struct WebRoot {
  std::string_view name;           // the certificate's file name in the package
  std::span<const unsigned char> der;  // the certificate, DER encoded
};

std::span<const WebRoot> web_roots();

}  // namespace zandrel
