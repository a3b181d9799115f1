#include <vector>

#include "core/ascii.h"
#include "base/url.h"

namespace zandrel {
namespace {

bool is_scheme_char(char c) {
  return ascii::is_alpha(c) || ascii::is_digit(c) || c == '+' || c == '-' || c == '.';
}

bool is_slash(char c) { return c == '/' || c == '\\'; }

// The schemes whose authority the parser finds after any run of slashes and
// backslashes, ending it at a backslash as well.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// The text as the parser reads it: leading and trailing C0 controls and
// spaces trimmed, tabs and newlines dropped wherever they are. `at[i]` is the
// position in the original text of character i.
struct ParserView {
  std::string chars;
  std::vector<size_t> at;
};

ParserView parser_view(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  ParserView view;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] == '\t' || text[i] == '\n' || text[i] == '\r') continue;
    view.chars.push_back(text[i]);
    view.at.push_back(i);
  }
  return view;
}

// Where the authority begins in `chars` by the parser's rules, and whether
// it ends at a backslash too; nothing when the text has none.
struct AuthorityStart {
  size_t begin;
  bool special;
};

std::optional<AuthorityStart> authority_start(std::string_view chars) {
  size_t i = 0;
  if (!chars.empty() && ascii::is_alpha(chars[0])) {
    while (i < chars.size() && is_scheme_char(chars[i])) ++i;
  }
  if (i > 0 && i < chars.size() && chars[i] == ':') {
    std::string scheme;
    for (char c : chars.substr(0, i)) scheme.push_back(ascii::to_lower(c));
    size_t after = i + 1;
    if (is_special_scheme(scheme)) {
      // "http:host", "http:/host", "http:\\host" and "http:///host" all
      // name the same authority.
      while (after < chars.size() && is_slash(chars[after])) ++after;
      return AuthorityStart{after, true};
    }
    if (chars.substr(after, 2) == "//") return AuthorityStart{after + 2, false};
    return std::nullopt;
  }
  // No scheme: a scheme-relative reference ("//host", or "\\host" against
  // an http base) still has an authority.
  if (chars.size() >= 2 && is_slash(chars[0]) && is_slash(chars[1])) {
    size_t after = 0;
    while (after < chars.size() && is_slash(chars[after])) ++after;
    return AuthorityStart{after, true};
  }
  return std::nullopt;
}

// The password and its colon as [first, last) in `chars`, within the
// authority from `begin` to `end`: the user information runs to the last
// '@' (an unencoded '@' in a password belongs to the password), and its
// first ':' begins the password.
std::optional<std::pair<size_t, size_t>> password_in(std::string_view chars, size_t begin,
                                                     size_t end) {
  const std::string_view authority = chars.substr(begin, end - begin);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{begin + colon, begin + at};
}

// The password as a range of the text, and whether the parser would find an
// authority in the text at all.
struct PasswordSearch {
  bool has_authority = false;
  std::optional<std::pair<size_t, size_t>> range;
};

// The password found the way the parser finds it.
PasswordSearch parsed_password(std::string_view text) {
  const ParserView view = parser_view(text);
  const auto start = authority_start(view.chars);
  if (!start) return {};
  const char* ends = start->special ? "/\\?#" : "/?#";
  size_t end = view.chars.find_first_of(ends, start->begin);
  if (end == std::string::npos) end = view.chars.size();
  const auto found = password_in(view.chars, start->begin, end);
  if (!found) return {true, std::nullopt};
  return {true, std::pair{view.at[found->first], view.at[found->second]}};
}

// A password after "://" anywhere in a text that is no URL as a whole, such
// as a URL with a space inside its scheme.
std::optional<std::pair<size_t, size_t>> written_password(std::string_view text) {
  const size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const size_t begin = scheme_end + 3;
  size_t end = text.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = text.size();
  return password_in(text, begin, end);
}

}  // namespace

std::string strip_url_password(std::string_view text) {
  const PasswordSearch parsed = parsed_password(text);
  const auto found = parsed.has_authority ? parsed.range : written_password(text);
  if (!found) return std::string(text);
  std::string out(text.substr(0, found->first));
  out.append(text.substr(found->second));
  return out;
}

}  // namespace zandrel
