// Feeds arbitrary bytes to the standard codec's decoders, as the engine
// hands them to the host's channel: a message, a method call and an answer
// envelope. The codec is as lenient as the engine's own wrapper (every
// message decodes; only a call whose name is no string, or a malformed
// envelope, is refused). Beyond not crashing: a decoded value, encoded and
// decoded again, encodes to the same bytes (the encoding of a decoded value
// is its canonical form), and a decoded call or answer survives encoding
// unchanged. Two exceptions: an empty typed list is written without the
// padding after its size that every reader skips (the engine wrapper's own
// way), so a value that holds one may not survive; and a map whose keys
// hold a NaN has no order for its keys (NaN compares neither less nor
// greater), so which keys it keeps depends on their order of arrival.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"

namespace {

using flutter::EncodableValue;

void check(bool condition) {
  if (!condition) std::abort();
}

using Bytes = std::vector<uint8_t>;

// What a decoded answer handed to its result.
struct Answer {
  enum class Kind { Success, Error, NotImplemented } kind;
  std::optional<EncodableValue> value;  // success value or error details
  std::string code;
  std::string message;
};

class RecordingResult final : public flutter::MethodResult<EncodableValue> {
 public:
  std::vector<Answer> answers;

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    answers.push_back({Answer::Kind::Success, optional(result), {}, {}});
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    answers.push_back({Answer::Kind::Error, optional(details), code, message});
  }
  void NotImplementedInternal() override {
    answers.push_back({Answer::Kind::NotImplemented, std::nullopt, {}, {}});
  }

 private:
  static std::optional<EncodableValue> optional(const EncodableValue* value) {
    return value ? std::optional<EncodableValue>(*value) : std::nullopt;
  }
};

// Whether |value|, or any value inside it (map keys included), passes
// |test|.
template <typename Test>
bool holds(const EncodableValue& value, const Test& test) {
  if (test(value)) return true;
  if (const auto* list = std::get_if<flutter::EncodableList>(&value)) {
    for (const EncodableValue& element : *list) {
      if (holds(element, test)) return true;
    }
  }
  if (const auto* map = std::get_if<flutter::EncodableMap>(&value)) {
    for (const auto& entry : *map) {
      if (holds(entry.first, test) || holds(entry.second, test)) return true;
    }
  }
  return false;
}

template <typename T>
bool is_empty(const EncodableValue& value) {
  const auto* list = std::get_if<std::vector<T>>(&value);
  return list != nullptr && list->empty();
}

bool is_empty_typed_list(const EncodableValue& value) {
  return is_empty<uint8_t>(value) || is_empty<int32_t>(value) ||
         is_empty<int64_t>(value) || is_empty<double>(value) ||
         is_empty<float>(value);
}

bool is_nan(const EncodableValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return std::isnan(*d);
  if (const auto* list = std::get_if<std::vector<double>>(&value)) {
    return std::any_of(list->begin(), list->end(),
                       [](double d) { return std::isnan(d); });
  }
  if (const auto* list = std::get_if<std::vector<float>>(&value)) {
    return std::any_of(list->begin(), list->end(),
                       [](float f) { return std::isnan(f); });
  }
  return false;
}

bool is_map_with_nan_key(const EncodableValue& value) {
  const auto* map = std::get_if<flutter::EncodableMap>(&value);
  if (map == nullptr) return false;
  for (const auto& entry : *map) {
    if (holds(entry.first, is_nan)) return true;
  }
  return false;
}

// Whether |value| may not survive encoding (see the top).
bool may_not_survive(const EncodableValue& value) {
  return holds(value, is_empty_typed_list) || holds(value, is_map_with_nan_key);
}

Bytes encode(const EncodableValue& value) {
  return *flutter::StandardMessageCodec::GetInstance().EncodeMessage(value);
}

void check_message(const uint8_t* data, size_t size) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  auto value = codec.DecodeMessage(data, size);
  check(value != nullptr);
  if (may_not_survive(*value)) return;
  const Bytes once = encode(*value);
  auto again = codec.DecodeMessage(once);
  check(again != nullptr);
  check(encode(*again) == once);
}

void check_method_call(const uint8_t* data, size_t size) {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  auto call = codec.DecodeMethodCall(data, size);
  if (!call) return;
  check(call->arguments() != nullptr);
  if (may_not_survive(*call->arguments())) return;
  const Bytes once = *codec.EncodeMethodCall(*call);
  auto again = codec.DecodeMethodCall(once);
  check(again != nullptr);
  check(again->method_name() == call->method_name());
  check(encode(*again->arguments()) == encode(*call->arguments()));
}

void check_envelope(const uint8_t* data, size_t size) {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  RecordingResult first;
  const bool decoded = codec.DecodeAndProcessResponseEnvelope(data, size, &first);
  // A well-formed answer is handed over exactly once, a malformed one never.
  check(first.answers.size() == (decoded ? 1u : 0u));
  if (!decoded) return;
  const Answer& answer = first.answers[0];
  if (answer.value && may_not_survive(*answer.value)) return;

  std::unique_ptr<Bytes> bytes;
  switch (answer.kind) {
    case Answer::Kind::Success:
      bytes = codec.EncodeSuccessEnvelope(answer.value ? &*answer.value : nullptr);
      break;
    case Answer::Kind::Error:
      bytes = codec.EncodeErrorEnvelope(answer.code, answer.message,
                                        answer.value ? &*answer.value : nullptr);
      break;
    case Answer::Kind::NotImplemented:
      bytes = std::make_unique<Bytes>();
      break;
  }
  RecordingResult second;
  check(codec.DecodeAndProcessResponseEnvelope(bytes->data(), bytes->size(), &second));
  check(second.answers.size() == 1);
  const Answer& again = second.answers[0];
  check(again.kind == answer.kind && again.code == answer.code &&
        again.message == answer.message);
  check(again.value.has_value() == answer.value.has_value());
  if (answer.value) check(encode(*again.value) == encode(*answer.value));
}

}  // namespace

// A read past the end writes a diagnostic line, as the engine's wrapper
// does; nearly every input has one, and they are not what is checked here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_message(data, size);
  check_method_call(data, size);
  check_envelope(data, size);
  return 0;
}
