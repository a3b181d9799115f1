#include "base/tls.h"

#include <mutex>
#include <vector>

#include "base/tls_testing.h"
#include "base/web_roots.h"

namespace zandrel {
namespace {

struct TestRoots {
  std::mutex mutex;
  std::vector<std::string> der;
};

TestRoots& test_roots() {
  static TestRoots roots;
  return roots;
}

}  // namespace

void add_trusted_root_for_testing(std::string der) {
  TestRoots& roots = test_roots();
  std::lock_guard lock(roots.mutex);
  roots.der.push_back(std::move(der));
}

void clear_trusted_roots_for_testing() {
  TestRoots& roots = test_roots();
  std::lock_guard lock(roots.mutex);
  roots.der.clear();
}

std::variant<std::unique_ptr<ByteStream>, TlsFailure> tls_connect(
    std::unique_ptr<ByteStream> transport, const std::string& host, Deadline deadline) {
  // URLs write IPv6 hosts in brackets; certificates and SNI do not.
  std::string bare_host = host;
  if (bare_host.size() >= 2 && bare_host.front() == '[' && bare_host.back() == ']') {
    bare_host = bare_host.substr(1, bare_host.size() - 2);
  }

  std::vector<std::string> extra;
  {
    TestRoots& test = test_roots();
    std::lock_guard lock(test.mutex);
    extra = test.der;
  }
  std::vector<platform::DerCertificate> roots;
  for (const WebRoot& root : web_roots()) roots.push_back(root.der);
  for (const std::string& der : extra) {
    roots.push_back({reinterpret_cast<const unsigned char*>(der.data()), der.size()});
  }
  return platform::tls_client_connect(std::move(transport), bare_host, roots, deadline);
}

}  // namespace zandrel
