// Feeds arbitrary bytes to the secure store's plaintext check and entry
// lookup, as if the store had decrypted to them. Beyond not crashing:
//   - the token comes back exactly when the text is strict UTF-8 holding a
//     JSON object whose "agent-api-token" is a string, and it is that string;
//   - a failure is one of the fixed messages, its cause one of the JSON
//     reader's fixed descriptions: no failure shows the store's content;
//   - the UTF-8 check finds the first bad byte where a plain model does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/store_plaintext.h"
#include "base/json.h"
#include "utf8_model.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
  for (std::string_view choice : choices) {
    if (text == choice) return true;
  }
  return false;
}

// "{description} at line {n} column {n}" with a description of the reader's
// fixed vocabulary; the found type of a non-object names no value.
bool known_json_cause(std::string_view cause) {
  const size_t at = cause.rfind(" at line ");
  if (at == std::string_view::npos) return false;
  const std::string_view description = cause.substr(0, at);
  return one_of(description,
                {"EOF while parsing a list", "EOF while parsing an object",
                 "EOF while parsing a string", "EOF while parsing a value", "expected `:`",
                 "expected `,` or `]`", "expected `,` or `}`", "expected ident",
                 "expected value", "expected `\"`", "invalid escape", "invalid number",
                 "number out of range", "invalid unicode code point",
                 "control character (\\u0000-\\u001F) found while parsing a string",
                 "key must be a string", "lone leading surrogate in hex escape",
                 "trailing comma", "trailing characters", "unexpected end of hex escape",
                 "recursion limit exceeded", "invalid type: null, expected a map",
                 "invalid type: boolean `true`, expected a map",
                 "invalid type: boolean `false`, expected a map",
                 "invalid type: integer, expected a map",
                 "invalid type: floating point, expected a map",
                 "invalid type: sequence, expected a map", "invalid type: string, expected a map"});
}

void check_utf8_report(std::string_view text) {
  const size_t valid = zandrel::fuzz::utf8_valid_up_to(text);
  const zandrel::Status status = zandrel::check_utf8(text);
  check(status.ok() == (valid == text.size()));
  if (status.ok()) return;
  const std::string message = status.error().full();
  const std::string index = " from index " + std::to_string(valid);
  check(message == "incomplete utf-8 byte sequence" + index ||
        message == "invalid utf-8 sequence of 1 bytes" + index ||
        message == "invalid utf-8 sequence of 2 bytes" + index ||
        message == "invalid utf-8 sequence of 3 bytes" + index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view plaintext(reinterpret_cast<const char*>(data), size);
  check_utf8_report(plaintext);

  const zandrel::Result<std::string> token = zandrel::token_from_plaintext(plaintext);
  if (!zandrel::fuzz::well_formed_utf8(plaintext)) {
    check(!token.ok());
    check(token.error().full().starts_with("DPAPI plaintext is not valid UTF-8: "));
    return 0;
  }
  const zandrel::json::ParseResult parsed = zandrel::json::parse_object(plaintext);
  if (!parsed.ok()) {
    check(!token.ok());
    const std::string full = token.error().full();
    const std::string_view outer = "secure-store JSON is not an object: ";
    check(full.starts_with(outer));
    check(known_json_cause(std::string_view(full).substr(outer.size())));
    return 0;
  }
  const zandrel::json::Object& entries = parsed.value().as_object();
  const auto entry = entries.find("agent-api-token");
  if (entry == entries.end()) {
    check(!token.ok() && token.error().full() == "key 'agent-api-token' not found in secure store");
  } else if (!entry->second.is_string()) {
    check(!token.ok() && token.error().full() == "key 'agent-api-token' present but not a string");
  } else {
    check(token.ok() && token.value() == entry->second.as_string());
  }
  return 0;
}
