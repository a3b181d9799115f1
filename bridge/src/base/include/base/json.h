// JSON reader and writer (RFC 8259).
//
// The reader accepts exactly the RFC 8259 texts and reports the first problem
// with a fixed description, line and column. Objects keep their members in
// ascending byte order of their names; a repeated name keeps its last value.
// Arrays and objects nested 128 levels deep are refused (127 are accepted).
// Numbers without fraction and exponent that fit are held as 64-bit integers,
// unsigned unless negative; every other number is a double ("-0" included,
// which keeps its sign only as a double).
//
// The writer is compact and deterministic: see write().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace zandrel::json {

class Value;
using Array = std::vector<Value>;
// std::string compares as unsigned bytes, which gives the byte order of names.
using Object = std::map<std::string, Value>;

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, uint64_t, int64_t, double,
                               std::string, Array, Object>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(uint64_t n) : v_(n) {}
  Value(int64_t n) : v_(n) {}
  Value(int n) : v_(static_cast<int64_t>(n)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }

  // REQUIRES: the matching is_...() is true.
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }

  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }
  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  Storage v_;
};

// A parsed value, or where and why reading stopped, as one message:
// "{description} at line {line} column {column}", e.g. "expected `,` or `}`
// at line 1 column 7". `line` counts from 1; `column` counts the bytes of that
// line up to the point where the problem was detected, the offending byte
// included where there is one (0 for an empty text).
using ParseResult = Result<Value>;

// Parses `text` as one JSON document; whitespace may surround it, nothing
// else may follow ("trailing characters").
ParseResult parse(std::string_view text);

// Parses `text` as one JSON document whose top-level value must be an
// object. Another top-level value fails with "invalid type: {found}, expected
// a map", {found} being "null", "boolean `true`", "boolean `false`",
// "integer `{n}`", "floating point `{x}`" ({x} in plain notation with at least
// one decimal), "string" (its content is never shown) or "sequence". A scalar
// is read whole before it is judged: a problem inside it is reported as such,
// otherwise the type error is placed at the scalar's last byte and nothing
// after it is examined. An array is judged by its opening bracket alone and
// reported at the byte before it (column 0 when it opens the text).
ParseResult parse_object(std::string_view text);

// Appends the compact form of `value` to `out`: no whitespace between tokens;
// members in ascending byte order of their names; strings escape '"' and '\\',
// write \b \t \n \f \r, other bytes below 0x20 as \u00XX (lowercase hex), and
// everything else (solidus and non-ASCII included) raw; integers in decimal;
// doubles in the shortest form that reads back, always with a decimal point or
// an exponent (plain from 1e-5 up to below 1e16, otherwise scientific with no
// plus sign and no leading zeros in the exponent).
void write(const Value& value, std::string& out);
std::string write(const Value& value);

// Appends `text` as write() writes it inside a string's quotes. Text written
// in pieces, one call each, comes out as the whole would: a piece may end
// anywhere. At most six bytes are appended per byte of `text`.
void append_string_content(std::string_view text, std::string& out);

}  // namespace zandrel::json
