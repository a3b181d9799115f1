// One EncodableValue in the standard codec's format: a type byte, then the
// value (sizes, alignment padding, elements).
#ifndef FLUTTER_STANDIN_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
#define FLUTTER_STANDIN_WRAPPER_STANDARD_CODEC_SERIALIZER_H_

#include "byte_streams.h"
#include "flutter/encodable_value.h"

namespace flutter {
namespace internal {

// The value at the reader's position. Never fails, as in the engine's
// wrapper: what lies past the end reads as zeros (see ByteReader), and an
// unknown type byte is null.
EncodableValue ReadValue(ByteReader* reader);

void WriteValue(const EncodableValue& value, ByteWriter* writer);

}  // namespace internal
}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
