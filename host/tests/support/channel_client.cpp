#include "channel_client.h"

#include <flutter/method_call.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>

#include "standin/control.h"

std::vector<uint8_t> EncodeMethodCall(
    const std::string& method,
    std::unique_ptr<flutter::EncodableValue> arguments) {
  const flutter::MethodCall<flutter::EncodableValue> call(method,
                                                          std::move(arguments));
  return *flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
}

std::vector<uint8_t> EncodeMethodCallWithArgumentBytes(
    const std::string& method, const std::vector<uint8_t>& argument_bytes) {
  // The method name is a string value; the arguments follow it.
  std::vector<uint8_t> message =
      *flutter::StandardMessageCodec::GetInstance().EncodeMessage(
          flutter::EncodableValue(method));
  // Empty argument_bytes leave a message that ends right after the name. EncodeMethodCall without
  // arguments differs: the codec still writes a null value there.
  message.insert(message.end(), argument_bytes.begin(), argument_bytes.end());
  return message;
}

std::vector<uint8_t> EncodeSuccess(const flutter::EncodableValue& value) {
  return *flutter::StandardMethodCodec::GetInstance().EncodeSuccessEnvelope(
      &value);
}

std::optional<std::vector<uint8_t>> SendOnChannel(
    FlutterDesktopEngineRef engine, const char* channel,
    const std::vector<uint8_t>& message) {
  const uint8_t* reply = nullptr;
  size_t reply_size = 0;
  if (!StandinSendPlatformMessage(engine, channel, message.data(),
                                  message.size(), &reply, &reply_size)) {
    return std::nullopt;
  }
  // An empty reply becomes an engaged optional with an empty vector, which keeps it apart from the
  // nullopt above.
  return std::vector<uint8_t>(reply, reply + reply_size);
}
