/*
 * Decodes and encodes UTF-8 one code point at a time, and builds the checks and text
 * transformations on that. scan_utf8() runs the decoder until the first bad sequence; the validity
 * check and, by way of for_each_lossy_piece(), the lossy copy both rest on its result. Trimming
 * calls the decoder directly, while escaping compares bytes. No state outlives a call.
 */
#include "core/utf8.h"

#include <cstdint>
#include <cstring>

namespace zandrel {

char32_t decode_utf8(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  size_t len;
  // Bounds for the next continuation byte. Four lead bytes narrow them for the second byte: E0 and
  // F0 raise the lower bound against overlong forms, ED lowers the upper one against surrogates
  // (ED A0 80 would be U+D800), and F4 keeps the result at or below U+10FFFF.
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
    return kUtf8Invalid;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i >= s.size()) return kUtf8Incomplete;
    const auto n = static_cast<unsigned char>(s[i]);
    // The offending byte is not consumed, as it may start the next character: E2 82 41 fails with
    // `i` on 41, so the "A" survives.
    if (n < lo || n > hi) return kUtf8Invalid;
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (n & 0x3F);
    ++i;
  }
  return c;
}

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

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

Utf8Scan scan_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case (a JSON message is mostly ASCII):
    // skip them eight bytes at a time, then a byte at a time.
    std::uint64_t eight;
    while (bytes.size() - i >= sizeof eight) {
      // memcpy because `i` need not be aligned for a 64-bit read. The mask tests the top bit of
      // all eight bytes, so byte order does not matter.
      std::memcpy(&eight, bytes.data() + i, sizeof eight);
      if ((eight & 0x8080808080808080u) != 0) break;
      i += sizeof eight;
    }
    // The eight-byte steps may have used up the text, and bytes[i] would then lie past its end.
    if (i == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t c = decode_utf8(bytes, i);
    // "ab" followed by E2 82 gives {2, 0}: valid_up_to below the size is what tells this from a
    // wholly valid text.
    if (c == kUtf8Incomplete) return {start, 0};
    if (c == kUtf8Invalid) return {start, i - start};
  }
  return {bytes.size(), 0};
}

bool is_valid_utf8(std::string_view bytes) { return scan_utf8(bytes).valid_up_to == bytes.size(); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for_each_lossy_piece(bytes, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view bytes) {
  // One pass forward: read backwards, bytes that are no valid UTF-8 could
  // not be told from the end of a character before them.
  size_t begin = bytes.size();
  // End of the last character kept so far; `begin` stays at bytes.size() until a first one is
  // found. For " a b " they finish as 4 and 1, so the inner space is kept.
  size_t end = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    const auto b = static_cast<unsigned char>(bytes[i]);
    bool white;
    if (b < 0x80) {
      ++i;
      white = (b >= 0x09 && b <= 0x0D) || b == 0x20;
    } else {
      white = is_white_space(decode_utf8(bytes, i));  // an invalid sequence is not
    }
    if (white) continue;
    if (begin == bytes.size()) begin = start;
    end = i;
  }
  if (begin == bytes.size()) return bytes.substr(0, 0);
  return bytes.substr(begin, end - begin);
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
      // After the lead byte C2 the code point equals the second byte (C2 85 is U+0085). Stepping
      // over it here keeps the loop from seeing it again.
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
