// What the stand-in plugins with a channel share: reading a platform message
// as a method call, and answering it, on the engine's C messenger.
#ifndef FLUTTER_STANDIN_PLUGINS_METHOD_CALL_REPLY_H_
#define FLUTTER_STANDIN_PLUGINS_METHOD_CALL_REPLY_H_

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/standard_method_codec.h>
#include <flutter_messenger.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

namespace standin_plugin {

// Answers |message| with |bytes|; null answers not implemented.
inline void Reply(FlutterDesktopMessengerRef messenger,
                  const FlutterDesktopMessage* message,
                  const std::vector<uint8_t>* bytes) {
  FlutterDesktopMessengerSendResponse(
      messenger, message->response_handle,
      bytes != nullptr ? bytes->data() : nullptr,
      bytes != nullptr ? bytes->size() : 0);
}

// The method call in |message|. A message that is not one is answered not
// implemented and named on standard error, as the wrapper's method channels
// do, and null is returned.
inline std::unique_ptr<flutter::MethodCall<flutter::EncodableValue>>
DecodeCallOrReply(FlutterDesktopMessengerRef messenger,
                  const FlutterDesktopMessage* message,
                  const char* channel) {
  auto call = flutter::StandardMethodCodec::GetInstance().DecodeMethodCall(
      message->message, message->message_size);
  if (!call) {
    std::cerr << "Unable to construct method call from message on channel "
              << channel << std::endl;
    Reply(messenger, message, nullptr);
  }
  return call;
}

}  // namespace standin_plugin

#endif  // FLUTTER_STANDIN_PLUGINS_METHOD_CALL_REPLY_H_
