#include "app/store_plaintext.h"

#include <cstdint>
#include <variant>

#include "base/json.h"
#include "platform/secure_store_io.h"

namespace zandrel {
namespace {

constexpr char kTokenKey[] = "agent-api-token";

// The bytes that may follow `lead` as its first continuation byte; the
// later continuation bytes are always 0x80..0xBF. The narrow ranges after
// E0, ED, F0 and F4 are what rules out overlong forms, surrogates and code
// points above U+10FFFF.
struct SequenceRule {
  int length;  // 0: `lead` never starts a sequence
  uint8_t second_min;
  uint8_t second_max;
};

SequenceRule rule_for(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

BridgeError invalid_sequence(size_t length, size_t index) {
  return BridgeError("invalid utf-8 sequence of " + std::to_string(length) +
                     " bytes from index " + std::to_string(index));
}

// The reader names a top-level number by its value ("invalid type: integer
// `42`, expected a map"); here that value is store content, which never
// reaches any output, so the value is left out.
std::string describe_without_content(const json::ParseError& error) {
  json::ParseError shown = error;
  for (const char* kind : {"invalid type: integer `", "invalid type: floating point `"}) {
    std::string_view prefix(kind);
    if (!shown.description.starts_with(prefix)) continue;
    size_t close = shown.description.find('`', prefix.size());
    if (close == std::string::npos) break;
    shown.description.erase(prefix.size() - 2, close + 1 - (prefix.size() - 2));
    break;
  }
  return shown.to_string();
}

// Clears every string held in `value`. Member names are left alone: they
// are keys of the map and name entries rather than hold them.
void clear_strings(json::Value& value) {
  // The reader hands out the parsed value as our own non-const object, so
  // writing through its storage is sound although the accessor is const.
  auto& storage = const_cast<json::Value::Storage&>(value.storage());
  if (auto* text = std::get_if<std::string>(&storage)) {
    platform::clear_secret(text->data(), text->size());
  } else if (auto* array = std::get_if<json::Array>(&storage)) {
    for (json::Value& item : *array) clear_strings(item);
  } else if (auto* object = std::get_if<json::Object>(&storage)) {
    for (auto& member : *object) clear_strings(member.second);
  }
}

// Owns a parsed document and clears its strings when it goes. The reader's
// result is built in place: moving it would leave copies of short strings
// behind in the moved-from object.
class ParsedPlaintext {
 public:
  explicit ParsedPlaintext(std::string_view plaintext) : result_(json::parse_object(plaintext)) {}
  ParsedPlaintext(const ParsedPlaintext&) = delete;
  ParsedPlaintext& operator=(const ParsedPlaintext&) = delete;
  ~ParsedPlaintext() {
    if (result_.ok()) clear_strings(result_.value());
  }
  const json::ParseResult& result() const { return result_; }

 private:
  json::ParseResult result_;
};

}  // namespace

Status check_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    SequenceRule rule = rule_for(bytes[i]);
    if (rule.length == 0) return invalid_sequence(1, i);
    for (int k = 1; k < rule.length; ++k) {
      if (i + k >= size) {
        return BridgeError("incomplete utf-8 byte sequence from index " + std::to_string(i));
      }
      uint8_t b = bytes[i + k];
      bool fits = k == 1 ? (b >= rule.second_min && b <= rule.second_max) : (b >= 0x80 && b <= 0xBF);
      if (!fits) return invalid_sequence(k, i);
    }
    i += rule.length;
  }
  return {};
}

Result<std::string> token_from_plaintext(std::string_view plaintext) {
  if (Status utf8 = check_utf8(plaintext); !utf8) {
    return BridgeError("DPAPI plaintext is not valid UTF-8").caused_by(utf8.error().full());
  }
  ParsedPlaintext parsed(plaintext);
  if (!parsed.result().ok()) {
    return BridgeError("secure-store JSON is not an object")
        .caused_by(describe_without_content(parsed.result().error()));
  }
  const json::Object& entries = parsed.result().value().as_object();
  auto entry = entries.find(kTokenKey);
  if (entry == entries.end()) {
    return BridgeError(std::string("key '") + kTokenKey + "' not found in secure store");
  }
  if (!entry->second.is_string()) {
    return BridgeError(std::string("key '") + kTokenKey + "' present but not a string");
  }
  return entry->second.as_string();
}

}  // namespace zandrel
