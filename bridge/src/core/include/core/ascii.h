// ASCII character classes and case for the parsers, which work on bytes and
// must not depend on the C locale.
#pragma once

namespace zandrel::ascii {

inline bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1 when `c` is none.
inline int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
inline bool is_hex(int c) { return hex_value(c) >= 0; }

inline char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace zandrel::ascii
