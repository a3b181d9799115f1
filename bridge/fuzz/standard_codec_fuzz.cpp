// Feeds arbitrary bytes to the standard codec's decoders, as the engine
// hands them to the host's channel: a message, a method call and an answer
// envelope. Beyond not crashing: whatever decodes, encoded again, decodes to
// what encodes to the same bytes (the encoding of a decoded value is its
// canonical form), and a decoded call or answer survives encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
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

Bytes encode(const EncodableValue& value) {
  return *flutter::StandardMessageCodec::GetInstance().EncodeMessage(value);
}

void check_message(const uint8_t* data, size_t size) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  auto value = codec.DecodeMessage(data, size);
  if (!value) return;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_message(data, size);
  check_method_call(data, size);
  check_envelope(data, size);
  return 0;
}
