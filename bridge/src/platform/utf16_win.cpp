#include "platform/utf16.h"

namespace zandrel::platform {
namespace {

void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one code point at `i`; returns 0xFFFFFFFF for an unpaired surrogate.
char32_t next_utf16(std::wstring_view in, size_t& i) {
  const char32_t u = static_cast<char16_t>(in[i++]);
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && i < in.size()) {
    const char32_t low = static_cast<char16_t>(in[i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return 0xFFFFFFFF;
}

// Decodes one UTF-8 sequence at `i` (maximal subpart rule for errors);
// returns 0xFFFFFFFF for an invalid one.
char32_t next_utf8(std::string_view in, size_t& i) {
  const auto b = static_cast<unsigned char>(in[i++]);
  if (b < 0x80) return b;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; }
  else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
  else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
  else return 0xFFFFFFFF;
  for (size_t k = 1; k < len; ++k) {
    if (i >= in.size()) return 0xFFFFFFFF;
    const auto n = static_cast<unsigned char>(in[i]);
    if (n < lo || n > hi) return 0xFFFFFFFF;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (n & 0x3F);
    ++i;
  }
  return c;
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
