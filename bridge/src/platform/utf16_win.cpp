/*
 * Converts text between UTF-16 in wchar_t strings and UTF-8, with a strict and a lossy function
 * for each direction. Both functions of a direction share one decoder, which advances the index
 * and yields 0xFFFFFFFF for bad input. On that value the strict one returns false, leaving the
 * text converted so far in `out`, while the lossy one writes U+FFFD and goes on.
 */
#include "platform/utf16.h"

#include "core/utf8.h"

namespace zandrel::platform {
namespace {

// Decodes one code point at `i`; returns 0xFFFFFFFF for an unpaired surrogate.
char32_t next_utf16(std::wstring_view in, size_t& i) {
  const char32_t u = static_cast<char16_t>(in[i++]);
  if (u < 0xD800 || u > 0xDFFF) return u;
  // The next unit is only peeked at: if it is no low surrogate, it stays unread for the following
  // call.
  if (u <= 0xDBFF && i < in.size()) {
    const char32_t low = static_cast<char16_t>(in[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return 0xFFFFFFFF;
}

// Decodes one UTF-8 sequence at `i` (maximal subpart rule for errors);
// returns 0xFFFFFFFF for an invalid one, a cut-off sequence included.
char32_t next_utf8(std::string_view in, size_t& i) {
  const char32_t c = decode_utf8(in, i);
  // Callers pass whole texts, so no later bytes could complete a cut-off sequence.
  return c == kUtf8Incomplete ? kUtf8Invalid : c;
}

void append_utf16(char32_t c, std::wstring& out) {
  if (c < 0x10000) {
    out.push_back(static_cast<wchar_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

bool utf16_to_utf8(std::wstring_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const char32_t c = next_utf16(in, i);
    if (c == 0xFFFFFFFF) return false;
    append_utf8(c, out);
  }
  return true;
}

std::string utf16_to_utf8_lossy(std::wstring_view in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    const char32_t c = next_utf16(in, i);
    append_utf8(c == 0xFFFFFFFF ? 0xFFFD : c, out);
  }
  return out;
}

bool utf8_to_utf16(std::string_view in, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const char32_t c = next_utf8(in, i);
    if (c == 0xFFFFFFFF) return false;
    append_utf16(c, out);
  }
  return true;
}

std::wstring utf8_to_utf16_lossy(std::string_view in) {
  std::wstring out;
  for (size_t i = 0; i < in.size();) {
    const char32_t c = next_utf8(in, i);
    append_utf16(c == 0xFFFFFFFF ? 0xFFFD : c, out);
  }
  return out;
}

}  // namespace zandrel::platform
