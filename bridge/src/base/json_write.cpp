// The compact JSON writer: one fixed text for each value, so replies built
// from the same values are byte for byte the same.
#include "base/json.h"

#include <charconv>
#include <type_traits>

#include "base/json_double.h"

namespace zandrel::json {

void append_string_content(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
}

namespace {

void write_string(std::string_view s, std::string& out) {
  out += '"';
  append_string_content(s, out);
  out += '"';
}

template <typename Int>
void write_integer(Int n, std::string& out) {
  char buf[24];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

}  // namespace

void write(const Value& value, std::string& out) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>) {
          write_integer(v, out);
        } else if constexpr (std::is_same_v<T, double>) {
          append_json_double(v, out);
        } else if constexpr (std::is_same_v<T, std::string>) {
          write_string(v, out);
        } else if constexpr (std::is_same_v<T, Array>) {
          out += '[';
          for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            write(v[i], out);
          }
          out += ']';
        } else {
          static_assert(std::is_same_v<T, Object>);
          // std::map iterates in ascending byte order of the names.
          out += '{';
          bool first = true;
          for (const auto& [name, member] : v) {
            if (!first) out += ',';
            first = false;
            write_string(name, out);
            out += ':';
            write(member, out);
          }
          out += '}';
        }
      },
      value.storage());
}

std::string write(const Value& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace zandrel::json
