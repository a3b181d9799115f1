// The standard method codec: a call is the method name (a string value)
// followed by the arguments value; an answer is a success envelope (0, then
// the value), an error envelope (1, then code, message and details) or
// empty for not implemented. Decoding is as lenient as the engine's own
// wrapper (see standard_message_codec.h): a call is refused only when its
// name does not decode as a string, and an envelope only when its first
// byte is neither 0 nor 1 or its error code is no string (or its message
// neither a string nor null).
#ifndef FLUTTER_STANDIN_FLUTTER_STANDARD_METHOD_CODEC_H_
#define FLUTTER_STANDIN_FLUTTER_STANDARD_METHOD_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encodable_value.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

class StandardMethodCodec : public MethodCodec<EncodableValue> {
 public:
  // The one instance; it lives as long as the process.
  static const StandardMethodCodec& GetInstance();

  ~StandardMethodCodec() override;

 protected:
  std::unique_ptr<MethodCall<EncodableValue>> DecodeMethodCallInternal(
      const uint8_t* message,
      size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMethodCallInternal(
      const MethodCall<EncodableValue>& method_call) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelopeInternal(
      const EncodableValue* result) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelopeInternal(
      const std::string& error_code,
      const std::string& error_message,
      const EncodableValue* error_details) const override;
  bool DecodeAndProcessResponseEnvelopeInternal(
      const uint8_t* response,
      size_t response_size,
      MethodResult<EncodableValue>* result) const override;

 private:
  StandardMethodCodec();
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_STANDARD_METHOD_CODEC_H_
