#include "base/url.h"

namespace zandrel {

// Works on the text as written, not on a parse: the messages that use it
// show URLs that may be invalid, and must show them otherwise unchanged.
std::string strip_url_password(std::string_view text) {
  size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::string(text);
  size_t authority_begin = scheme_end + 3;
  size_t authority_end = text.find_first_of("/?#", authority_begin);
  if (authority_end == std::string_view::npos) authority_end = text.size();
  std::string_view authority = text.substr(authority_begin, authority_end - authority_begin);

  // The last '@' ends the user information: an unencoded '@' in a password
  // belongs to the password.
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(text);

  std::string out(text.substr(0, authority_begin + colon));
  out.append(text.substr(authority_begin + at));
  return out;
}

}  // namespace zandrel
