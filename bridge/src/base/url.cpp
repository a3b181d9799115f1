#include "base/url.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "base/url_host.h"

namespace zandrel {
namespace {

constexpr int kEnd = -1;

using ascii::is_alpha;
using ascii::is_digit;
using ascii::to_lower;

// Default port of the schemes we parse; 0 when there is none.
uint16_t default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

// Only the schemes the HTTP client speaks are parsed, so that no caller can
// take a URL of another scheme for one it may connect to.
bool is_parsed_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
    case EncodeSet::SpecialQuery:
    case EncodeSet::Path:
    case EncodeSet::Userinfo:
      break;
  }
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  if (set == EncodeSet::Query) return false;
  if (set == EncodeSet::SpecialQuery) return c == '\'';
  if (c == '?' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::Path) return false;
  return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

void append_encoded(std::string& out, char c, EncodeSet set) {
  static const char kHex[] = "0123456789ABCDEF";
  auto byte = static_cast<unsigned char>(c);
  if (needs_encoding(byte, set)) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  } else {
    out += c;
  }
}

// Leading and trailing C0 controls and spaces go, and so do tabs and line
// breaks anywhere: a URL pasted or wrapped across lines means the same URL.
std::string preprocess(std::string_view input) {
  size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    char c = input[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  std::string lower;
  for (char c : s) lower += to_lower(c);
  return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  size_t start = 1;  // a special URL's path always starts with '/'
  for (;;) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      segments.emplace_back(path.substr(start));
      return segments;
    }
    segments.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  PathStart,
  Path,
  Query,
  Fragment,
};

const Url& stand_in_base();

// The URL Standard's basic parser, restricted to http and https (special
// schemes: every backslash is a slash and a host is required).
class Parser {
 public:
  Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  Result<Url> run() {
    for (p_ = 0;; ++p_) {
      if (!step()) return failure();
      if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
    }
    if (relative_without_base_) {
      return BridgeError("relative URL without a base", ErrorKind::RelativeUrlWithoutBase);
    }
    for (const std::string& segment : path_) url_.path += "/" + segment;
    return std::move(url_);
  }

 private:
  // Bytes as 0..255 so that none of them can be taken for the end.
  int c() const { return at(p_); }
  int at(std::ptrdiff_t i) const {
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(in_.size())) return kEnd;
    return static_cast<unsigned char>(in_[i]);
  }
  bool is_slash(int ch) const { return ch == '/' || ch == '\\'; }

  // Runs the state machine for the character at p_; false means failure.
  bool step() {
    const int ch = c();
    switch (state_) {
      case State::SchemeStart:
        if (is_alpha(ch)) {
          buffer_ += to_lower(char(ch));
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          --p_;
        }
        return true;

      case State::Scheme:
        if (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
          buffer_ += to_lower(char(ch));
        } else if (ch == ':') {
          if (!is_parsed_scheme(buffer_)) {
            refused_scheme_ = buffer_;
            return false;
          }
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          if (base_ && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
          } else {
            state_ = State::SpecialAuthoritySlashes;
          }
        } else {
          buffer_.clear();
          state_ = State::NoScheme;
          p_ = -1;
        }
        return true;

      case State::NoScheme:
        // Without a base, the parse goes on against a stand-in one, only to
        // tell a relative reference from a text that is no URL at all.
        if (!base_) {
          relative_without_base_ = true;
          base_ = &stand_in_base();
        }
        if (!is_parsed_scheme(base_->scheme)) return false;
        state_ = State::Relative;
        --p_;
        return true;

      case State::SpecialRelativeOrAuthority:
        if (ch == '/' && at(p_ + 1) == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state_ = State::Relative;
          --p_;
        }
        return true;

      case State::Relative:
        url_.scheme = base_->scheme;
        if (is_slash(ch)) {
          state_ = State::RelativeSlash;
          return true;
        }
        copy_authority_from_base();
        path_ = split_path(base_->path);
        url_.query = base_->query;
        if (ch == '?') {
          url_.query = "";
          state_ = State::Query;
        } else if (ch == '#') {
          url_.fragment = "";
          state_ = State::Fragment;
        } else if (ch != kEnd) {
          url_.query.reset();
          if (!path_.empty()) path_.pop_back();
          state_ = State::Path;
          --p_;
        }
        return true;

      case State::RelativeSlash:
        if (is_slash(ch)) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else {
          copy_authority_from_base();
          state_ = State::Path;
          --p_;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (ch == '/' && at(p_ + 1) == '/') {
          ++p_;
        } else {
          --p_;
        }
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (!is_slash(ch)) {
          state_ = State::Authority;
          --p_;
        }
        return true;

      case State::Authority:
        return authority(ch);

      case State::Host:
        return host(ch);

      case State::Port:
        return port(ch);

      case State::PathStart:
        state_ = State::Path;
        if (!is_slash(ch)) --p_;
        return true;

      case State::Path:
        path(ch);
        return true;

      case State::Query:
        if (ch == '#' || ch == kEnd) {
          for (char b : buffer_) append_encoded(*url_.query, b, EncodeSet::SpecialQuery);
          buffer_.clear();
          if (ch == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
          }
        } else {
          buffer_ += char(ch);
        }
        return true;

      case State::Fragment:
        if (ch != kEnd) append_encoded(*url_.fragment, char(ch), EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  // Why step() failed. A relative reference that fails against the stand-in
  // base is no URL in any case.
  BridgeError failure() const {
    if (!refused_scheme_.empty()) {
      return BridgeError("unknown scheme '" + refused_scheme_ + "'", ErrorKind::UnknownScheme);
    }
    return BridgeError("invalid URL");
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host_kind = base_->host_kind;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // Collects the authority; at its end the host is read again from its
  // start, since only then is it known where the user information ended.
  bool authority(int ch) {
    if (ch == '@') {
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (char b : buffer_) {
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_encoded(password_token_seen_ ? url_.password : url_.username, b,
                       EncodeSet::Userinfo);
      }
      buffer_.clear();
    } else if (ch == kEnd || is_slash(ch) || ch == '?' || ch == '#') {
      if (at_sign_seen_ && buffer_.empty()) return false;
      p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::Host;
    } else {
      buffer_ += char(ch);
    }
    return true;
  }

  bool host(int ch) {
    if (ch == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      if (!take_host()) return false;
      state_ = State::Port;
    } else if (ch == kEnd || is_slash(ch) || ch == '?' || ch == '#') {
      --p_;
      if (buffer_.empty()) return false;
      if (!take_host()) return false;
      state_ = State::PathStart;
    } else {
      if (ch == '[') inside_brackets_ = true;
      if (ch == ']') inside_brackets_ = false;
      buffer_ += char(ch);
    }
    return true;
  }

  bool take_host() {
    std::optional<url_internal::ParsedHost> parsed = url_internal::parse_special_host(buffer_);
    if (!parsed) return false;
    url_.host_kind = parsed->kind;
    url_.host = std::move(parsed->serialised);
    buffer_.clear();
    return true;
  }

  bool port(int ch) {
    if (is_digit(ch)) {
      buffer_ += char(ch);
      return true;
    }
    if (ch != kEnd && !is_slash(ch) && ch != '?' && ch != '#') return false;
    if (!buffer_.empty()) {
      uint32_t value = 0;
      for (char d : buffer_) {
        value = value * 10 + (d - '0');
        if (value > 65535) return false;
      }
      if (value == default_port(url_.scheme)) {
        url_.port.reset();
      } else {
        url_.port = static_cast<uint16_t>(value);
      }
      buffer_.clear();
    }
    state_ = State::PathStart;
    --p_;
    return true;
  }

  void path(int ch) {
    if (ch == kEnd || is_slash(ch) || ch == '?' || ch == '#') {
      if (is_double_dot(buffer_)) {
        if (!path_.empty()) path_.pop_back();
        if (!is_slash(ch)) path_.emplace_back();
      } else if (is_single_dot(buffer_)) {
        if (!is_slash(ch)) path_.emplace_back();
      } else {
        path_.push_back(std::move(buffer_));
      }
      buffer_.clear();
      if (ch == '?') {
        url_.query = "";
        state_ = State::Query;
      } else if (ch == '#') {
        url_.fragment = "";
        state_ = State::Fragment;
      }
      return;
    }
    append_encoded(buffer_, char(ch), EncodeSet::Path);
  }

  std::string in_;
  const Url* base_;
  std::ptrdiff_t p_ = 0;
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool password_token_seen_ = false;
  bool inside_brackets_ = false;
  std::vector<std::string> path_;
  Url url_;
  std::string refused_scheme_;  // a scheme other than http and https, when that ended the parse
  bool relative_without_base_ = false;  // parsing against stand_in_base()
};

std::string serialise(const Url& url, bool with_password) {
  std::string out = url.scheme;
  out += "://";
  bool has_password = with_password && !url.password.empty();
  if (!url.username.empty() || has_password) {
    out += url.username;
    if (has_password) out.append(":").append(url.password);
    out += '@';
  }
  out += url.host;
  if (url.port) out.append(":").append(std::to_string(*url.port));
  out += url.request_target();
  if (url.fragment) out.append("#").append(*url.fragment);
  return out;
}

const Url& stand_in_base() {
  static const Url base = Parser("http://localhost/", nullptr).run().value();
  return base;
}

}  // namespace

bool Url::is_special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

uint16_t Url::port_or_default() const { return port.value_or(default_port(scheme)); }

std::string Url::host_for_connect() const {
  if (host_kind == HostKind::Ipv6 && host.size() >= 2) return host.substr(1, host.size() - 2);
  return host;
}

std::string Url::href() const { return serialise(*this, /*with_password=*/true); }

std::string Url::href_without_password() const {
  return serialise(*this, /*with_password=*/false);
}

std::string Url::request_target() const {
  std::string target = path;
  if (query) target.append("?").append(*query);
  return target;
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

std::optional<std::string> url_scheme_of(std::string_view input) {
  std::string text = preprocess(input);
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::string scheme;
  for (char ch : text) {
    if (ch == ':') return scheme;
    if (!is_alpha(ch) && !is_digit(ch) && ch != '+' && ch != '-' && ch != '.') break;
    scheme += to_lower(ch);
  }
  return std::nullopt;
}

}  // namespace zandrel
