// One EncodableValue in the standard codec's format: a type byte, then the
// value (sizes, alignment padding, elements).
#ifndef FLUTTER_STANDIN_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
#define FLUTTER_STANDIN_WRAPPER_STANDARD_CODEC_SERIALIZER_H_

#include "byte_streams.h"
#include "flutter/encodable_value.h"

namespace flutter {
namespace internal {

// Returns false on a truncated value or an unknown type byte; |out| is
// then unspecified.
bool ReadValue(ByteReader* reader, EncodableValue* out);

void WriteValue(const EncodableValue& value, ByteWriter* writer);

}  // namespace internal
}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
