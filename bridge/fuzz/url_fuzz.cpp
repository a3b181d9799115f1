// Feeds arbitrary bytes to the URL parser, alone and against a base. Beyond
// not crashing: an accepted URL's serialisation must parse to itself, and
// the password removal used in messages, on the serialisation and on the
// input as given, must leave a URL that differs only in having no password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_accepted(const zandrel::Url& url) {
  const std::string href = url.href();
  const zandrel::Result<zandrel::Url> again = zandrel::parse_url(href);
  check(again.ok());
  check(again->href() == href);

  const zandrel::Result<zandrel::Url> stripped =
      zandrel::parse_url(zandrel::strip_url_password(href));
  check(stripped.ok());
  check(stripped->password.empty());
  check(stripped->username == url.username);
  check(stripped->host == url.host);
  check(stripped->request_target() == url.request_target());
  check(stripped->href() == url.href_without_password());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zandrel::Url base = zandrel::parse_url("http://u:p@h:9721/api/v1/mcp?q#f").value();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = zandrel::parse_url(input)) {
    check_accepted(*url);
    // However the input spells it, what a message shows of it holds no password.
    const auto shown = zandrel::parse_url(zandrel::strip_url_password(input));
    check(shown.ok());
    check(shown->password.empty());
    check(shown->href() == url->href_without_password());
  }
  if (auto url = zandrel::parse_url(input, &base)) check_accepted(*url);
  (void)zandrel::strip_url_password(input);
  (void)zandrel::url_scheme_of(input);
  return 0;
}
