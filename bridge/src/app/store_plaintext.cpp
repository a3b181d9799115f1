#include "app/store_plaintext.h"

#include <variant>

#include "base/json.h"
#include "core/utf8.h"
#include "platform/secure_store_io.h"

namespace zandrel {
namespace {

constexpr char kTokenKey[] = "agent-api-token";

// A number is named without its value: that is store content, which never reaches any output.
std::string describe_without_content(const BridgeError& error) {
  std::string shown = error.full();
  for (const char* kind : {"invalid type: integer `", "invalid type: floating point `"}) {
    std::string_view prefix(kind);
    if (!shown.starts_with(prefix)) continue;
    size_t close = shown.find('`', prefix.size());
    if (close == std::string::npos) break;
    shown.erase(prefix.size() - 2, close + 1 - (prefix.size() - 2));
    break;
  }
  return shown;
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
  const Utf8Scan scan = scan_utf8(text);
  if (scan.valid_up_to == text.size()) return {};
  const std::string index = std::to_string(scan.valid_up_to);
  if (scan.error_length == 0) {
    return BridgeError("incomplete utf-8 byte sequence from index " + index);
  }
  return BridgeError("invalid utf-8 sequence of " + std::to_string(scan.error_length) +
                     " bytes from index " + index);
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
