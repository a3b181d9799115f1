#include "base/json_double.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zandrel::json {
namespace {

// The shortest round-tripping digits of a finite double: value =
// digits[0].digits[1..count) x 10^exponent, with no leading or trailing
// zeros except the single "0" of zero.
struct Digits {
  bool negative = false;
  char digits[24] = {};
  int count = 0;
  int exponent = 0;
};

// REQUIRES: std::isfinite(d)
Digits shortest_digits(double d) {
  // std::to_chars without a precision yields the shortest form that reads
  // back; the scientific layout "[-]d[.ddd]e±dd" is then easy to take apart.
  char buf[64];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  const char* end = r.ptr;
  Digits out;
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  while (p < end && *p != 'e') {
    if (*p != '.') out.digits[out.count++] = *p;
    ++p;
  }
  ++p;  // 'e'
  if (p < end && *p == '+') ++p;
  std::from_chars(p, end, out.exponent);
  return out;
}

// Appends digits with the decimal point placed by `exponent`, padding with
// zeros as needed; returns whether a decimal point was written.
bool append_plain_digits(const Digits& d, std::string& out) {
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out.append(d.digits, static_cast<size_t>(d.count));
    return true;
  }
  const int integer_len = d.exponent + 1;
  if (d.count <= integer_len) {
    out.append(d.digits, static_cast<size_t>(d.count));
    out.append(static_cast<size_t>(integer_len - d.count), '0');
    return false;
  }
  out.append(d.digits, static_cast<size_t>(integer_len));
  out += '.';
  out.append(d.digits + integer_len, static_cast<size_t>(d.count - integer_len));
  return true;
}

}  // namespace

void append_json_double(double d, std::string& out) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  const Digits digits = shortest_digits(d);
  if (digits.negative) out += '-';
  if (digits.exponent >= -5 && digits.exponent < 16) {
    if (!append_plain_digits(digits, out)) out += ".0";
    return;
  }
  out += digits.digits[0];
  if (digits.count > 1) {
    out += '.';
    out.append(digits.digits + 1, static_cast<size_t>(digits.count - 1));
  }
  out += 'e';
  out += std::to_string(digits.exponent);
}

void append_plain_double(double d, std::string& out) {
  if (std::isnan(d)) {
    out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  const Digits digits = shortest_digits(d);
  if (digits.negative) out += '-';
  if (!append_plain_digits(digits, out)) out += ".0";
}

}  // namespace zandrel::json
