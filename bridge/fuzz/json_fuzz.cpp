// Feeds arbitrary bytes to the JSON reader. Beyond not crashing, reading
// must never accept a text whose written form reads back differently:
// whatever is accepted is written, read again and written again, and both
// readings and both texts must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void round_trip(const zandrel::json::ParseResult& first) {
  if (!first.ok()) {
    check(first.error().line >= 1);
    return;
  }
  const std::string text = zandrel::json::write(first.value());
  const zandrel::json::ParseResult second = zandrel::json::parse(text);
  check(second.ok());
  check(second.value() == first.value());
  check(zandrel::json::write(second.value()) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  round_trip(zandrel::json::parse(input));
  const zandrel::json::ParseResult object = zandrel::json::parse_object(input);
  if (object.ok()) check(object.value().is_object());
  round_trip(object);
  return 0;
}
