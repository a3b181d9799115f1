// The standard message codec: the byte format in which the application and
// native code exchange EncodableValues. It decodes as leniently as the
// engine's own wrapper: every message decodes; what a value lacks at the
// end of the message reads as zeros (with "Invalid read in
// StandardCodecByteStreamReader" on standard error), an unknown type byte
// as null, and bytes after the value are ignored.
#ifndef FLUTTER_STANDIN_FLUTTER_STANDARD_MESSAGE_CODEC_H_
#define FLUTTER_STANDIN_FLUTTER_STANDARD_MESSAGE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "encodable_value.h"
#include "message_codec.h"

namespace flutter {

class StandardMessageCodec : public MessageCodec<EncodableValue> {
 public:
  // The one instance; it lives as long as the process.
  static const StandardMessageCodec& GetInstance();

  ~StandardMessageCodec() override;

 protected:
  std::unique_ptr<EncodableValue> DecodeMessageInternal(
      const uint8_t* binary_message,
      const size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(
      const EncodableValue& message) const override;

 private:
  StandardMessageCodec();
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_STANDARD_MESSAGE_CODEC_H_
