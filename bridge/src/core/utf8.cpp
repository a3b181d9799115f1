#include "core/utf8.h"

namespace zandrel {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr char32_t kIncomplete = 0xFFFFFFFE;

// Decodes the sequence at `i` and advances past it. An invalid sequence
// advances past its maximal subpart (at least one byte) and yields kInvalid;
// a text that ends inside a sequence yields kIncomplete.
char32_t decode(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return kInvalid;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i >= s.size()) return kIncomplete;
    const auto n = static_cast<unsigned char>(s[i]);
    if (n < lo || n > hi) return kInvalid;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (n & 0x3F);
    ++i;
  }
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

Utf8Scan scan_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case: skip them a byte at a time cheaply.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t c = decode(bytes, i);
    if (c == kIncomplete) return {start, 0};
    if (c == kInvalid) return {start, i - start};
  }
  return {bytes.size(), 0};
}

bool is_valid_utf8(std::string_view bytes) { return scan_utf8(bytes).valid_up_to == bytes.size(); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    const char32_t c = decode(bytes, i);
    if (c == kInvalid || c == kIncomplete) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!is_white_space(decode(text, next))) break;
    begin = next;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t next = start;
    if (!is_white_space(decode(text, next))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string escape_control_chars(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    unsigned code;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      code = static_cast<unsigned char>(text[++i]);  // U+0080 to U+009F, two bytes
    } else {
      out.push_back(text[i]);
      continue;
    }
    switch (code) {
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      default:
        out.append("\\u{");
        if (code >= 0x10) out.push_back(kHex[code >> 4]);
        out.push_back(kHex[code & 0xF]);
        out.push_back('}');
    }
  }
  return out;
}

}  // namespace zandrel
