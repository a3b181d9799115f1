/*
 * Converts between one EncodableValue and its standard codec bytes, with a fresh reader or writer
 * for each message.
 */
#include "flutter/standard_message_codec.h"

#include "byte_streams.h"
#include "standard_codec_serializer.h"

namespace flutter {

// static
const StandardMessageCodec& StandardMessageCodec::GetInstance() {
  // Never deleted, so references to it stay valid even during static destruction.
  static const StandardMessageCodec* instance = new StandardMessageCodec();
  return *instance;
}

StandardMessageCodec::StandardMessageCodec() = default;
StandardMessageCodec::~StandardMessageCodec() = default;

std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(
    const uint8_t* binary_message,
    const size_t message_size) const {
  // Bytes after the value are ignored, as the engine's wrapper does.
  internal::ByteReader reader(binary_message, message_size);
  // An empty message reads a zero type byte, so it decodes to a null value, not a null pointer,
  // and logs an invalid read.
  return std::make_unique<EncodableValue>(internal::ReadValue(&reader));
}

std::unique_ptr<std::vector<uint8_t>>
StandardMessageCodec::EncodeMessageInternal(
    const EncodableValue& message) const {
  auto bytes = std::make_unique<std::vector<uint8_t>>();
  internal::ByteWriter writer(bytes.get());
  internal::WriteValue(message, &writer);
  return bytes;
}

}  // namespace flutter
