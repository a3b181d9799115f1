// Loads the web-platform URL test table (urltestdata.json): an array of
// comment strings and objects whose members are strings, booleans or null.
// A reader for exactly that shape, so the URL tests do not depend on the
// bridge's own JSON code.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zandrel::testing {

struct UrlTestCase {
  std::string input;
  std::optional<std::string> base;
  bool failure = false;
  std::map<std::string, std::string> expected;  // href, protocol, ... as given
};

// Reads the table at `path`. Returns nothing when the file cannot be read or
// is not of the expected shape; `error` then says why. Unpaired surrogate
// escapes become U+FFFD, as a browser hands such strings to its URL parser.
std::optional<std::vector<UrlTestCase>> load_url_test_data(const std::string& path,
                                                          std::string* error);

}  // namespace zandrel::testing
