#include "os_trusted_root.h"

namespace zandrel::testing {

// Windows asks the user to confirm every root added to the user's store, and
// Wine's root store mirrors the host's certificate files and takes no
// additions through the API (measured: an added root stays untrusted by the
// default chain engine). The bridge's own chain engine has an exclusive root
// store, so no system root can take part in its checks.
std::string OsTrustedRoot::unavailable_because() {
  return "the Windows root store cannot be extended silently by a test "
         "(a confirmation dialog on Windows; under Wine it mirrors the host's files)";
}

struct OsTrustedRoot::Undo {};

OsTrustedRoot::OsTrustedRoot(const std::string& der) : der_(der), error_(unavailable_because()) {}

OsTrustedRoot::~OsTrustedRoot() = default;

bool OsTrustedRoot::system_trusts_it() const { return false; }

}  // namespace zandrel::testing
