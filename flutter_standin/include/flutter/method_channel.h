// A named channel of method calls on a messenger, encoded with a method
// codec. The channel object only sets the handler: the messenger keeps it,
// so the channel may be dropped afterwards.
#ifndef FLUTTER_STANDIN_FLUTTER_METHOD_CHANNEL_H_
#define FLUTTER_STANDIN_FLUTTER_METHOD_CHANNEL_H_

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "binary_messenger.h"
#include "engine_method_result.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

template <typename T>
using MethodCallHandler =
    std::function<void(const MethodCall<T>& call,
                        std::unique_ptr<MethodResult<T>> result)>;

template <typename T>
class MethodChannel {
 public:
  // |messenger| and |codec| must outlive the channel and every handler it
  // sets.
  MethodChannel(BinaryMessenger* messenger,
                const std::string& name,
                const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}

  ~MethodChannel() = default;

  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  // Calls |method| in the application; |result|, if set, gets the answer.
  void InvokeMethod(const std::string& method,
                    std::unique_ptr<T> arguments,
                    std::unique_ptr<MethodResult<T>> result = nullptr) {
    MethodCall<T> call(method, std::move(arguments));
    std::unique_ptr<std::vector<uint8_t>> message =
        codec_->EncodeMethodCall(call);
    if (!result) {
      messenger_->Send(name_, message->data(), message->size(), nullptr);
      return;
    }
    std::shared_ptr<MethodResult<T>> shared_result(std::move(result));
    const MethodCodec<T>* codec = codec_;
    std::string name = name_;
    BinaryReply on_reply = [shared_result, codec, name](const uint8_t* reply,
                                                        size_t reply_size) {
      // The empty reply is "not implemented" in every codec, so it is
      // recognised before the codec is asked.
      if (reply_size == 0) {
        shared_result->NotImplemented();
        return;
      }
      if (!codec->DecodeAndProcessResponseEnvelope(reply, reply_size,
                                                   shared_result.get())) {
        std::cerr << "Unable to decode the reply to a method call on channel "
                  << name << std::endl;
      }
    };
    messenger_->Send(name_, message->data(), message->size(),
                     std::move(on_reply));
  }

  // Sets the handler of this channel's calls, replacing the former one of
  // the same name on the messenger; an empty handler removes it. A message
  // that is not a method call never reaches the handler: it is answered
  // not implemented and named on standard error.
  void SetMethodCallHandler(MethodCallHandler<T> handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    const MethodCodec<T>* codec = codec_;
    std::string name = name_;
    BinaryMessageHandler binary_handler =
        [handler = std::move(handler), codec, name](
            const uint8_t* message, size_t message_size, BinaryReply reply) {
          auto result = std::make_unique<EngineMethodResult<T>>(
              std::move(reply), codec);
          std::unique_ptr<MethodCall<T>> call =
              codec->DecodeMethodCall(message, message_size);
          if (!call) {
            std::cerr
                << "Unable to construct method call from message on channel "
                << name << std::endl;
            result->NotImplemented();
            return;
          }
          handler(*call, std::move(result));
        };
    messenger_->SetMessageHandler(name_, std::move(binary_handler));
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_METHOD_CHANNEL_H_
