// A plain model of strict UTF-8, independent of the bridge's decoder, for
// the fuzz targets to check it against.
#pragma once

#include <cstddef>
#include <string_view>

namespace zandrel::fuzz {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF. Written from the table of well-formed byte sequences. Returns
// where the well-formed text ends: text.size() when all of it is.
inline size_t utf8_valid_up_to(std::string_view text) {
  size_t i = 0;
  const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  while (i < text.size()) {
    const unsigned char b = byte(i);
    unsigned char lo = 0x80, hi = 0xBF;
    size_t length;
    if (b <= 0x7F) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + length > text.size()) return i;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return i;
    for (size_t k = 2; k < length; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return i;
    }
    i += length;
  }
  return i;
}

inline bool well_formed_utf8(std::string_view text) {
  return utf8_valid_up_to(text) == text.size();
}

}  // namespace zandrel::fuzz
