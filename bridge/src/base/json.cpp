// The JSON reader: one pass over the bytes by recursive descent, bounded by
// the nesting limit.
//
// The descriptions and positions are observable (the secure store's error
// chain quotes them), so where a problem is detected matters: a problem found
// at a byte that was only looked at ("peeked") is reported at that byte; one
// found after consuming a byte is reported at the last consumed byte; at the
// end of the text both are the end. No packaged JSON library reports the same
// texts and positions, which is why this reader is our own.
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/ascii.h"
#include "base/json_double.h"
#include "core/utf8.h"

namespace zandrel::json {
namespace {

// One less than this many open arrays and objects may be nested.
constexpr int kDepthLimit = 128;

enum class Problem {
  kEofWhileParsingList,
  kEofWhileParsingObject,
  kEofWhileParsingString,
  kEofWhileParsingValue,
  kExpectedColon,
  kExpectedListCommaOrEnd,
  kExpectedObjectCommaOrEnd,
  kExpectedSomeIdent,
  kExpectedSomeValue,
  kInvalidEscape,
  kInvalidNumber,
  kNumberOutOfRange,
  kInvalidUnicodeCodePoint,
  kControlCharacterWhileParsingString,
  kKeyMustBeAString,
  kLoneLeadingSurrogateInHexEscape,
  kTrailingComma,
  kTrailingCharacters,
  kUnexpectedEndOfHexEscape,
  kRecursionLimitExceeded,
};

const char* describe(Problem p) {
  switch (p) {
    case Problem::kEofWhileParsingList: return "EOF while parsing a list";
    case Problem::kEofWhileParsingObject: return "EOF while parsing an object";
    case Problem::kEofWhileParsingString: return "EOF while parsing a string";
    case Problem::kEofWhileParsingValue: return "EOF while parsing a value";
    case Problem::kExpectedColon: return "expected `:`";
    case Problem::kExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Problem::kExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Problem::kExpectedSomeIdent: return "expected ident";
    case Problem::kExpectedSomeValue: return "expected value";
    case Problem::kInvalidEscape: return "invalid escape";
    case Problem::kInvalidNumber: return "invalid number";
    case Problem::kNumberOutOfRange: return "number out of range";
    case Problem::kInvalidUnicodeCodePoint: return "invalid unicode code point";
    case Problem::kControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Problem::kKeyMustBeAString: return "key must be a string";
    case Problem::kLoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case Problem::kTrailingComma: return "trailing comma";
    case Problem::kTrailingCharacters: return "trailing characters";
    case Problem::kUnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Problem::kRecursionLimitExceeded: return "recursion limit exceeded";
  }
  return "unknown problem";
}

using ascii::hex_value;
using ascii::is_digit;

void append_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  ParseResult read_document() {
    ParseResult document{Value()};
    if (!parse_value(document.value()) || !expect_end()) return take_error();
    return document;
  }

  ParseResult read_object_document() {
    const int c = skip_whitespace();
    if (c == '{') {
      Value document{Object{}};
      if (!parse_object(std::get<Object>(document.storage())) || !expect_end()) {
        return {take_error()};
      }
      return {std::move(document)};
    }
    if (c < 0) {
      fail_at_peek(Problem::kEofWhileParsingValue);
      return {take_error()};
    }
    return {type_error(c)};
  }

 private:
  // Each parse step below returns false after recording the first problem
  // in error_.

  // --- positions and problems ---------------------------------------------

  // Line and column of the byte before `index`: lines count from 1; the
  // column counts the bytes of that line up to and including it.
  BridgeError error_at(const std::string& description, size_t index) const {
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < index; ++i) {
      if (p_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return BridgeError(description + " at line " + std::to_string(line) + " column " +
                       std::to_string(index - line_start));
  }

  // A problem with the byte just consumed (or the end, when there is none).
  bool fail(Problem p) {
    error_ = error_at(describe(p), i_);
    return false;
  }

  // A problem with the byte looked at but not consumed.
  bool fail_at_peek(Problem p) {
    error_ = error_at(describe(p), i_ < n_ ? i_ + 1 : n_);
    return false;
  }

  BridgeError take_error() { return std::move(*error_); }

  // --- bytes ---------------------------------------------------------------

  // The next byte without consuming it, or -1 at the end.
  int peek() const { return i_ < n_ ? p_[i_] : -1; }

  int skip_whitespace() {
    while (i_ < n_) {
      const unsigned char c = p_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++i_;
    }
    return -1;
  }

  bool expect_end() {
    if (skip_whitespace() >= 0) return fail_at_peek(Problem::kTrailingCharacters);
    return true;
  }

  // The rest of a literal whose first byte was consumed.
  bool parse_ident(std::string_view rest) {
    for (char expected : rest) {
      if (i_ == n_) return fail(Problem::kEofWhileParsingValue);
      if (p_[i_++] != static_cast<unsigned char>(expected)) return fail(Problem::kExpectedSomeIdent);
    }
    return true;
  }

  // --- values --------------------------------------------------------------

  bool parse_value(Value& out) {
    const int c = skip_whitespace();
    switch (c) {
      case -1:
        return fail_at_peek(Problem::kEofWhileParsingValue);
      case 'n':
        ++i_;
        out = nullptr;
        return parse_ident("ull");
      case 't':
        ++i_;
        out = true;
        return parse_ident("rue");
      case 'f':
        ++i_;
        out = false;
        return parse_ident("alse");
      case '-':
        ++i_;
        return parse_number(/*negative=*/true, out);
      case '"': {
        ++i_;
        std::string s;
        if (!parse_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case '[': {
        Array items;
        if (!parse_array(items)) return false;
        out = std::move(items);
        return true;
      }
      case '{': {
        Object members;
        if (!parse_object(members)) return false;
        out = std::move(members);
        return true;
      }
      default:
        if (is_digit(c)) return parse_number(/*negative=*/false, out);
        return fail_at_peek(Problem::kExpectedSomeValue);
    }
  }

  // REQUIRES: the next byte is '['.
  bool parse_array(Array& items) {
    if (--depth_left_ == 0) return fail_at_peek(Problem::kRecursionLimitExceeded);
    ++i_;
    for (bool first = true;; first = false) {
      int c = skip_whitespace();
      if (c == ']') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_whitespace();
        if (c == ']') return fail_at_peek(Problem::kTrailingComma);
        if (c < 0) return fail_at_peek(Problem::kEofWhileParsingValue);
      } else if (c < 0) {
        return fail_at_peek(Problem::kEofWhileParsingList);
      } else if (!first) {
        return fail_at_peek(Problem::kExpectedListCommaOrEnd);
      }
      items.emplace_back();
      if (!parse_value(items.back())) return false;
    }
    ++i_;
    ++depth_left_;
    return true;
  }

  // REQUIRES: the next byte is '{'.
  bool parse_object(Object& members) {
    if (--depth_left_ == 0) return fail_at_peek(Problem::kRecursionLimitExceeded);
    ++i_;
    std::string name;
    for (bool first = true;; first = false) {
      int c = skip_whitespace();
      if (c == '}') break;
      if (c == ',' && !first) {
        ++i_;
        c = skip_whitespace();
        if (c == '}') return fail_at_peek(Problem::kTrailingComma);
        if (c < 0) return fail_at_peek(Problem::kEofWhileParsingValue);
      } else if (c < 0) {
        return fail_at_peek(Problem::kEofWhileParsingObject);
      } else if (!first) {
        return fail_at_peek(Problem::kExpectedObjectCommaOrEnd);
      }
      if (c != '"') return fail_at_peek(Problem::kKeyMustBeAString);
      ++i_;
      name.clear();
      if (!parse_string(name)) return false;

      c = skip_whitespace();
      if (c < 0) return fail_at_peek(Problem::kEofWhileParsingObject);
      if (c != ':') return fail_at_peek(Problem::kExpectedColon);
      ++i_;

      Value member;
      if (!parse_value(member)) return false;
      // A repeated name keeps its last value.
      members.insert_or_assign(std::move(name), std::move(member));
    }
    ++i_;
    ++depth_left_;
    return true;
  }

  // --- strings -------------------------------------------------------------

  // REQUIRES: the opening quote was consumed.
  bool parse_string(std::string& out) {
    size_t run = i_;  // start of the bytes not yet copied
    for (;;) {
      while (i_ < n_ && p_[i_] >= 0x20 && p_[i_] != '"' && p_[i_] != '\\') ++i_;
      if (i_ == n_) return fail(Problem::kEofWhileParsingString);
      const unsigned char c = p_[i_];
      if (c == '"') {
        out.append(reinterpret_cast<const char*>(p_ + run), i_ - run);
        ++i_;
        // Raw bytes are taken as they stand, so the text decides here
        // whether the string is UTF-8; the writer relies on that.
        if (!is_valid_utf8(out)) return fail(Problem::kInvalidUnicodeCodePoint);
        return true;
      }
      if (c == '\\') {
        out.append(reinterpret_cast<const char*>(p_ + run), i_ - run);
        ++i_;
        if (!parse_escape(out)) return false;
        run = i_;
        continue;
      }
      ++i_;
      return fail(Problem::kControlCharacterWhileParsingString);
    }
  }

  // REQUIRES: the backslash was consumed.
  bool parse_escape(std::string& out) {
    if (i_ == n_) return fail(Problem::kEofWhileParsingString);
    switch (p_[i_++]) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail(Problem::kInvalidEscape);
    }
    uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail(Problem::kLoneLeadingSurrogateInHexEscape);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A leading surrogate must be followed at once by "\u" and a trailing
      // one; together they name one character beyond U+FFFF.
      for (unsigned char expected : {'\\', 'u'}) {
        if (i_ == n_) return fail(Problem::kEofWhileParsingString);
        if (p_[i_++] != expected) return fail(Problem::kUnexpectedEndOfHexEscape);
      }
      uint32_t trail = 0;
      if (!parse_hex4(trail)) return false;
      if (trail < 0xDC00 || trail > 0xDFFF) return fail(Problem::kLoneLeadingSurrogateInHexEscape);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
    }
    append_utf8(unit, out);
    return true;
  }

  bool parse_hex4(uint32_t& unit) {
    if (n_ - i_ < 4) {
      i_ = n_;
      return fail(Problem::kEofWhileParsingString);
    }
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = hex_value(p_[i_++]);
      if (v < 0) return fail(Problem::kInvalidEscape);
      unit = (unit << 4) | static_cast<uint32_t>(v);
    }
    return true;
  }

  // --- numbers -------------------------------------------------------------

  // REQUIRES: a '-' was consumed when `negative`; otherwise a digit is next.
  bool parse_number(bool negative, Value& out) {
    const size_t start = negative ? i_ - 1 : i_;
    if (i_ == n_) return fail(Problem::kEofWhileParsingValue);
    const unsigned char first = p_[i_++];
    if (!is_digit(first)) return fail(Problem::kInvalidNumber);

    // The integer part, kept exact while it fits 64 bits.
    uint64_t magnitude = first - '0';
    bool fits = true;
    size_t integer_digits = 1;
    if (first == '0') {
      if (is_digit(peek())) return fail_at_peek(Problem::kInvalidNumber);
    } else {
      while (is_digit(peek())) {
        const uint64_t digit = p_[i_++] - '0';
        ++integer_digits;
        if (fits && magnitude > (UINT64_MAX - digit) / 10) fits = false;
        if (fits) magnitude = magnitude * 10 + digit;
      }
    }
    bool nonzero = first != '0';

    bool integral = true;
    size_t leading_fraction_zeros = 0;  // before the first nonzero digit
    if (peek() == '.') {
      integral = false;
      ++i_;
      if (!is_digit(peek())) {
        return fail_at_peek(i_ < n_ ? Problem::kInvalidNumber : Problem::kEofWhileParsingValue);
      }
      while (is_digit(peek())) {
        const unsigned char d = p_[i_++];
        if (!nonzero && d == '0') ++leading_fraction_zeros;
        if (d != '0') nonzero = true;
      }
    }

    int64_t exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++i_;
      bool exponent_negative = false;
      if (peek() == '+' || peek() == '-') exponent_negative = p_[i_++] == '-';
      if (i_ == n_) return fail(Problem::kEofWhileParsingValue);
      if (!is_digit(p_[i_++])) return fail(Problem::kInvalidNumber);
      exponent = p_[i_ - 1] - '0';
      while (is_digit(peek())) {
        exponent = exponent * 10 + (p_[i_++] - '0');
        if (exponent > INT32_MAX) {
          // An exponent beyond any double: infinite unless the digits are
          // all zero or it shrinks the number.
          if (nonzero && !exponent_negative) return fail(Problem::kNumberOutOfRange);
          while (is_digit(peek())) ++i_;
          out = negative ? -0.0 : 0.0;
          return true;
        }
      }
      if (exponent_negative) exponent = -exponent;
    }

    if (integral && fits) {
      if (!negative) {
        out = magnitude;
      } else if (magnitude == 0) {
        out = -0.0;  // an integer cannot hold the sign of zero
      } else if (magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
        out = static_cast<int64_t>(0 - magnitude);
      } else {
        out = -static_cast<double>(magnitude);
      }
      return true;
    }

    double d = 0;
    const char* text = reinterpret_cast<const char*>(p_);
    const std::from_chars_result r = std::from_chars(text + start, text + i_, d);
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(d)) {
      // Out of range both ways: decide by the position of the first
      // significant digit whether the value was too large or too small.
      const int64_t scale = first != '0' ? static_cast<int64_t>(integer_digits) + exponent
                                         : exponent - static_cast<int64_t>(leading_fraction_zeros);
      if (scale > 0) return fail(Problem::kNumberOutOfRange);
      d = negative ? -0.0 : 0.0;
    }
    out = d;
    return true;
  }

  // --- the top-level value of an object document -----------------------------

  // Names the top-level value that is not an object, as "invalid type:
  // {found}, expected a map". A scalar is read whole first, so a problem
  // inside it is reported instead; an array is judged by its first byte.
  BridgeError type_error(int c) {
    if (c == '[') return error_at("invalid type: sequence, expected a map", i_);
    Value v;
    if (!parse_value(v)) return take_error();
    return error_at("invalid type: " + describe_scalar(v) + ", expected a map", i_);
  }

  static std::string describe_scalar(const Value& v) {
    const Value::Storage& s = v.storage();
    // A string's content may be a secret; it is never shown.
    if (std::holds_alternative<std::string>(s)) return "string";
    if (std::holds_alternative<bool>(s)) {
      return std::get<bool>(s) ? "boolean `true`" : "boolean `false`";
    }
    if (std::holds_alternative<uint64_t>(s)) {
      return "integer `" + std::to_string(std::get<uint64_t>(s)) + "`";
    }
    if (std::holds_alternative<int64_t>(s)) {
      return "integer `" + std::to_string(std::get<int64_t>(s)) + "`";
    }
    if (std::holds_alternative<double>(s)) {
      std::string text = "floating point `";
      append_plain_double(std::get<double>(s), text);
      return text + "`";
    }
    return "null";
  }

  const unsigned char* p_;
  size_t n_;
  size_t i_ = 0;
  int depth_left_ = kDepthLimit;
  std::optional<BridgeError> error_;
};

}  // namespace

ParseResult parse(std::string_view text) { return Reader(text).read_document(); }

ParseResult parse_object(std::string_view text) { return Reader(text).read_object_document(); }

}  // namespace zandrel::json
