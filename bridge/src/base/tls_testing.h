// For tests only: lets a test trust a root of its own (a test authority made
// at test time) besides the built-in web roots. The program itself never
// calls these, and nothing outside the code (no variable, switch or file)
// can add a root.
#pragma once

#include <string>

namespace zandrel {

// Trusts `der` (a DER-encoded certificate) in every later tls_connect.
void add_trusted_root_for_testing(std::string der);

// Trusts the built-in web roots alone again.
void clear_trusted_roots_for_testing();

}  // namespace zandrel
