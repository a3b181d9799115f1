// Feeds arbitrary bytes to the JSON reader and, read another way, to the
// writer. Two properties beyond not crashing:
//   - reading never accepts a text whose written form reads back
//     differently: whatever is accepted is written, read again and written
//     again, and both readings and both texts must agree;
//   - what the writer writes, the reader reads back to the same value: the
//     bytes also describe a value (any numbers, strings, nesting up to the
//     reader's limit), which is written and must read back equal, up to the
//     forms JSON has no room for (non-finite doubles are written as null, a
//     non-negative signed integer reads back unsigned).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/json.h"
#include "core/utf8.h"

namespace {

namespace json = zandrel::json;

void check(bool condition) {
  if (!condition) std::abort();
}

void round_trip(const json::ParseResult& first) {
  if (!first.ok()) {
    check(first.error().full().find(" at line ") != std::string::npos);
    return;
  }
  const std::string text = json::write(first.value());
  const json::ParseResult second = json::parse(text);
  check(second.ok());
  check(second.value() == first.value());
  check(json::write(second.value()) == text);
}

// Arrays and objects nest at most this deep in a text the reader accepts.
constexpr int kDeepestNesting = 127;

// Any text the reader can hold: strings are UTF-8 by definition of JSON.
std::string any_text(FuzzedDataProvider& in) {
  return zandrel::utf8_lossy(in.ConsumeRandomLengthString(64));
}

// A value described by the bytes, and the value it must read back as.
void any_value(FuzzedDataProvider& in, int depth, json::Value& written, json::Value& expected) {
  const int kind = in.ConsumeIntegralInRange(0, depth < kDeepestNesting ? 7 : 5);
  switch (kind) {
    case 0:
      written = expected = nullptr;
      return;
    case 1:
      written = expected = in.ConsumeBool();
      return;
    case 2:
      written = expected = in.ConsumeIntegral<uint64_t>();
      return;
    case 3: {
      const int64_t n = in.ConsumeIntegral<int64_t>();
      written = n;
      expected = n >= 0 ? json::Value(static_cast<uint64_t>(n)) : json::Value(n);
      return;
    }
    case 4: {
      // Every bit pattern: the doubles of every magnitude, NaN and infinities.
      const auto bits = in.ConsumeIntegral<uint64_t>();
      double d;
      static_assert(sizeof d == sizeof bits);
      std::memcpy(&d, &bits, sizeof d);
      written = d;
      expected = std::isfinite(d) ? json::Value(d) : json::Value(nullptr);
      return;
    }
    case 5:
      written = expected = any_text(in);
      return;
    case 6: {
      json::Array w, e;
      const size_t count = in.ConsumeIntegralInRange<size_t>(0, 8);
      for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        any_value(in, depth + 1, w.emplace_back(), e.emplace_back());
      }
      written = std::move(w);
      expected = std::move(e);
      return;
    }
    default: {
      json::Object w, e;
      const size_t count = in.ConsumeIntegralInRange<size_t>(0, 8);
      for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const std::string name = any_text(in);
        any_value(in, depth + 1, w[name], e[name]);
      }
      written = std::move(w);
      expected = std::move(e);
      return;
    }
  }
}

void write_then_read(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  json::Value written, expected;
  any_value(in, 0, written, expected);
  const std::string text = json::write(written);
  const json::ParseResult read = json::parse(text);
  check(read.ok());
  check(read.value() == expected);
  check(json::write(read.value()) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  round_trip(json::parse(input));
  const json::ParseResult object = json::parse_object(input);
  if (object.ok()) check(object.value().is_object());
  round_trip(object);
  write_then_read(data, size);
  return 0;
}
