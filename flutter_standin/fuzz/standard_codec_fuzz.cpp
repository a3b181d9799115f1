// Feeds arbitrary bytes to the standard codec's decoders, as the engine
// hands them to the host's channel: a message, a method call and an answer
// envelope. The codec is as lenient as the engine's own wrapper (every
// message decodes; only a call whose name is no string, or a malformed
// envelope, is refused). Beyond not crashing: a decoded value, encoded and
// decoded again, encodes to the same bytes (the encoding of a decoded value
// is its canonical form), and a decoded call or answer survives encoding
// unchanged. One exception, the engine wrapper's own: an empty typed list
// is written without the padding after its size that every reader skips,
// so a value that holds one may not survive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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

// Whether |value| holds an empty typed list anywhere (see the top).
bool holds_empty_typed_list(const EncodableValue& value) {
  if (const auto* list = std::get_if<flutter::EncodableList>(&value)) {
    for (const EncodableValue& element : *list) {
      if (holds_empty_typed_list(element)) return true;
    }
    return false;
  }
  if (const auto* map = std::get_if<flutter::EncodableMap>(&value)) {
    for (const auto& [key, element] : *map) {
      if (holds_empty_typed_list(key) || holds_empty_typed_list(element)) return true;
    }
    return false;
  }
  return std::visit(
      [](const auto& alternative) {
        using T = std::decay_t<decltype(alternative)>;
        if constexpr (std::is_same_v<T, std::vector<uint8_t>> ||
                      std::is_same_v<T, std::vector<int32_t>> ||
                      std::is_same_v<T, std::vector<int64_t>> ||
                      std::is_same_v<T, std::vector<double>> ||
                      std::is_same_v<T, std::vector<float>>) {
          return alternative.empty();
        } else {
          return false;
        }
      },
      static_cast<const flutter::EncodableValueVariant&>(value));
}

Bytes encode(const EncodableValue& value) {
  return *flutter::StandardMessageCodec::GetInstance().EncodeMessage(value);
}

void check_message(const uint8_t* data, size_t size) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  auto value = codec.DecodeMessage(data, size);
  check(value != nullptr);
  if (holds_empty_typed_list(*value)) return;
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
  if (holds_empty_typed_list(*call->arguments())) return;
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
  if (answer.value && holds_empty_typed_list(*answer.value)) return;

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
