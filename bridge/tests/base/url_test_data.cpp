#include "url_test_data.h"

#include <fstream>
#include <sstream>
#include <variant>

namespace zandrel::testing {
namespace {

struct Null {};
using Scalar = std::variant<Null, bool, std::string>;

class Reader {
 public:
  explicit Reader(std::string text) : s_(std::move(text)) {}

  bool read_table(std::vector<UrlTestCase>* out) {
    if (!expect('[')) return false;
    if (peek() == ']') return true;
    for (;;) {
      skip_space();
      if (peek() == '"') {
        std::string comment;
        if (!read_string(&comment)) return false;
      } else {
        UrlTestCase c;
        if (!read_case(&c)) return false;
        out->push_back(std::move(c));
      }
      skip_space();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      return expect(']');
    }
  }

  size_t position() const { return i_; }

 private:
  bool read_case(UrlTestCase* c) {
    if (!expect('{')) return false;
    for (;;) {
      std::string key;
      skip_space();
      if (!read_string(&key) || !expect(':')) return false;
      Scalar value;
      if (!read_scalar(&value)) return false;
      if (key == "input" && std::holds_alternative<std::string>(value)) {
        c->input = std::get<std::string>(value);
      } else if (key == "base") {
        if (std::holds_alternative<std::string>(value)) c->base = std::get<std::string>(value);
      } else if (key == "failure") {
        c->failure = std::holds_alternative<bool>(value) && std::get<bool>(value);
      } else if (std::holds_alternative<std::string>(value)) {
        c->expected[key] = std::get<std::string>(value);
      }
      skip_space();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      return expect('}');
    }
  }

  bool read_scalar(Scalar* v) {
    skip_space();
    if (peek() == '"') {
      std::string s;
      if (!read_string(&s)) return false;
      *v = std::move(s);
      return true;
    }
    if (read_word("true")) {
      *v = true;
    } else if (read_word("false")) {
      *v = false;
    } else if (read_word("null")) {
      *v = Null{};
    } else {
      return false;
    }
    return true;
  }

  bool read_word(std::string_view word) {
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }

  bool read_hex4(unsigned* out) {
    if (i_ + 4 > s_.size()) return false;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return false;
    }
    *out = v;
    return true;
  }

  static void append_utf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
      *out += char(cp);
    } else if (cp < 0x800) {
      *out += char(0xC0 | (cp >> 6));
      *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += char(0xE0 | (cp >> 12));
      *out += char(0x80 | ((cp >> 6) & 0x3F));
      *out += char(0x80 | (cp & 0x3F));
    } else {
      *out += char(0xF0 | (cp >> 18));
      *out += char(0x80 | ((cp >> 12) & 0x3F));
      *out += char(0x80 | ((cp >> 6) & 0x3F));
      *out += char(0x80 | (cp & 0x3F));
    }
  }

  bool read_string(std::string* out) {
    if (!expect('"')) return false;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;  // the file is UTF-8; raw bytes pass through
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': *out += e; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned cp;
          if (!read_hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
            size_t save = i_;
            i_ += 2;
            unsigned low;
            if (read_hex4(&low) && low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              i_ = save;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  char peek() {
    skip_space();
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  bool expect(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }

  std::string s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<std::vector<UrlTestCase>> load_url_test_data(const std::string& path,
                                                          std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot open " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  Reader reader(text.str());
  std::vector<UrlTestCase> cases;
  if (!reader.read_table(&cases)) {
    *error = path + ": unexpected shape at byte " + std::to_string(reader.position());
    return std::nullopt;
  }
  return cases;
}

}  // namespace zandrel::testing
