/*
 * Looks up an environment variable and reports it as not set, not Unicode or set, handing on the
 * value only in the last case. An empty value passes the check and counts as set.
 */
#include "platform/env.h"

#include <cstdlib>
#include <string_view>

namespace zandrel::platform {
namespace {

// POSIX environment values are bytes; the bridge takes only UTF-8 text.
bool is_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) { ++i; continue; }
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
    else return false;
    // With the whole sequence known to fit, the reads below stay inside the text.
    if (i + len > s.size()) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (size_t k = 2; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < 0x80 || c > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

EnvValue read_env(const char* name) {
  const char* value = std::getenv(name);
  // Tested first because a string_view cannot be made from a null pointer.
  if (value == nullptr) return {EnvStatus::NotSet, {}};
  if (!is_utf8(value)) return {EnvStatus::NotUnicode, {}};
  return {EnvStatus::Set, value};
}

}  // namespace zandrel::platform
