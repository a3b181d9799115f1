#include "flutter/standard_method_codec.h"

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
  internal::ByteReader reader(message, message_size);
  EncodableValue name;
  if (!internal::ReadValue(&reader, &name) ||
      !std::holds_alternative<std::string>(name)) {
    return nullptr;
  }
  auto arguments = std::make_unique<EncodableValue>();
  if (!internal::ReadValue(&reader, arguments.get()) || !reader.AtEnd()) {
    return nullptr;
  }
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
  internal::ByteReader reader(response, response_size);
  uint8_t kind;
  reader.ReadByte(&kind);
  if (kind == kSuccessEnvelope) {
    EncodableValue value;
    if (!internal::ReadValue(&reader, &value) || !reader.AtEnd()) {
      return false;
    }
    result->Success(value);
    return true;
  }
  if (kind != kErrorEnvelope) {
    return false;
  }
  EncodableValue code;
  EncodableValue message;
  EncodableValue details;
  if (!internal::ReadValue(&reader, &code) ||
      !std::holds_alternative<std::string>(code) ||
      !internal::ReadValue(&reader, &message) ||
      !(message.IsNull() || std::holds_alternative<std::string>(message)) ||
      !internal::ReadValue(&reader, &details)) {
    return false;
  }
  // The application may add a stack trace (a string or null) at the end.
  if (!reader.AtEnd()) {
    EncodableValue stack_trace;
    if (!internal::ReadValue(&reader, &stack_trace) || !reader.AtEnd() ||
        !(stack_trace.IsNull() ||
          std::holds_alternative<std::string>(stack_trace))) {
      return false;
    }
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
