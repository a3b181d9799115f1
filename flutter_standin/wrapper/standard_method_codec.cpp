#include "flutter/standard_method_codec.h"

#include <iostream>
#include <utility>

#include "byte_streams.h"
#include "standard_codec_serializer.h"

namespace flutter {
namespace {

constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

}  // namespace

// static
const StandardMethodCodec& StandardMethodCodec::GetInstance() {
  static const StandardMethodCodec* instance = new StandardMethodCodec();
  return *instance;
}

StandardMethodCodec::StandardMethodCodec() = default;
StandardMethodCodec::~StandardMethodCodec() = default;

std::unique_ptr<MethodCall<EncodableValue>>
StandardMethodCodec::DecodeMethodCallInternal(const uint8_t* message,
                                              size_t message_size) const {
  // As leniently as the engine's wrapper: only a name that is no string
  // refuses the call. Missing arguments read as null; bytes after them
  // are ignored.
  internal::ByteReader reader(message, message_size);
  EncodableValue name = internal::ReadValue(&reader);
  if (!std::holds_alternative<std::string>(name)) {
    std::cerr << "Invalid method call; method name is not a string."
              << std::endl;
    return nullptr;
  }
  auto arguments =
      std::make_unique<EncodableValue>(internal::ReadValue(&reader));
  return std::make_unique<MethodCall<EncodableValue>>(
      std::get<std::string>(name), std::move(arguments));
}

std::unique_ptr<std::vector<uint8_t>>
StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  internal::ByteWriter writer(bytes.get());
  internal::WriteValue(EncodableValue(method_call.method_name()), &writer);
  if (method_call.arguments() != nullptr) {
    internal::WriteValue(*method_call.arguments(), &writer);
  } else {
    internal::WriteValue(EncodableValue(), &writer);
  }
  return bytes;
}

std::unique_ptr<std::vector<uint8_t>>
StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  internal::ByteWriter writer(bytes.get());
  writer.WriteByte(kSuccessEnvelope);
  internal::WriteValue(result != nullptr ? *result : EncodableValue(),
                       &writer);
  return bytes;
}

std::unique_ptr<std::vector<uint8_t>>
StandardMethodCodec::EncodeErrorEnvelopeInternal(
    const std::string& error_code,
    const std::string& error_message,
    const EncodableValue* error_details) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  internal::ByteWriter writer(bytes.get());
  writer.WriteByte(kErrorEnvelope);
  internal::WriteValue(EncodableValue(error_code), &writer);
  // An empty message travels as null, as the application sends it.
  internal::WriteValue(error_message.empty() ? EncodableValue()
                                             : EncodableValue(error_message),
                       &writer);
  internal::WriteValue(
      error_details != nullptr ? *error_details : EncodableValue(), &writer);
  return bytes;
}

bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(
    const uint8_t* response,
    size_t response_size,
    MethodResult<EncodableValue>* result) const {
  if (response_size == 0) {
    result->NotImplemented();
    return true;
  }
  // Bytes after the envelope (an application's stack trace, or anything
  // else) are ignored, as the engine's wrapper does.
  internal::ByteReader reader(response, response_size);
  uint8_t kind = reader.ReadByte();
  if (kind == kSuccessEnvelope) {
    result->Success(internal::ReadValue(&reader));
    return true;
  }
  if (kind != kErrorEnvelope) {
    return false;
  }
  EncodableValue code = internal::ReadValue(&reader);
  EncodableValue message = internal::ReadValue(&reader);
  EncodableValue details = internal::ReadValue(&reader);
  // An error without a string code, or with a message that is neither a
  // string nor null, is refused: the engine's wrapper would end the
  // program on it.
  if (!std::holds_alternative<std::string>(code) ||
      !(message.IsNull() || std::holds_alternative<std::string>(message))) {
    return false;
  }
  const std::string message_text =
      message.IsNull() ? std::string() : std::get<std::string>(message);
  if (details.IsNull()) {
    result->Error(std::get<std::string>(code), message_text);
  } else {
    result->Error(std::get<std::string>(code), message_text, details);
  }
  return true;
}

}  // namespace flutter
