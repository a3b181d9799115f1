// The BinaryMessenger of an engine, over the engine's C messenger. It keeps
// the handlers it sets; the engine's messenger calls them through it.
#ifndef FLUTTER_STANDIN_WRAPPER_BINARY_MESSENGER_IMPL_H_
#define FLUTTER_STANDIN_WRAPPER_BINARY_MESSENGER_IMPL_H_

#include <map>
#include <string>

#include "flutter/binary_messenger.h"
#include "flutter_messenger.h"

namespace flutter {

class BinaryMessengerImpl : public BinaryMessenger {
 public:
  // |core_messenger| must outlive this object.
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger);
  ~BinaryMessengerImpl() override;

  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  void Send(const std::string& channel,
            const uint8_t* message,
            size_t message_size,
            BinaryReply reply) const override;

  void SetMessageHandler(const std::string& channel,
                         BinaryMessageHandler handler) override;

 private:
  FlutterDesktopMessengerRef messenger_;
  // Map nodes do not move, so the C messenger may hold their addresses.
  std::map<std::string, BinaryMessageHandler> handlers_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_BINARY_MESSENGER_IMPL_H_
