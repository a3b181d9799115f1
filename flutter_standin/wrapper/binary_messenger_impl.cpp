#include "binary_messenger_impl.h"

#include <memory>
#include <utility>

namespace flutter {
namespace {

// Keeps the C messenger alive while a reply is pending, so that a reply
// after the engine is gone reaches a messenger that drops it.
std::shared_ptr<FlutterDesktopMessenger> HoldMessenger(
    FlutterDesktopMessengerRef messenger) {
  return std::shared_ptr<FlutterDesktopMessenger>(
      FlutterDesktopMessengerAddRef(messenger),
      &FlutterDesktopMessengerRelease);
}

void ForwardToHandler(FlutterDesktopMessengerRef messenger,
                      const FlutterDesktopMessage* message,
                      void* user_data) {
  // A copy: the handler may replace itself while it runs.
  BinaryMessageHandler handler =
      *static_cast<const BinaryMessageHandler*>(user_data);
  auto held = HoldMessenger(messenger);
  const FlutterDesktopMessageResponseHandle* response_handle =
      message->response_handle;
  BinaryReply reply = [held, response_handle](const uint8_t* data,
                                              size_t size) {
    // The answer may come after the engine is gone (a result kept for
    // later), or from another thread: it is sent under the messenger's
    // lock, and only while the messenger is still available.
    FlutterDesktopMessengerRef messenger =
        FlutterDesktopMessengerLock(held.get());
    if (FlutterDesktopMessengerIsAvailable(messenger)) {
      FlutterDesktopMessengerSendResponse(messenger, response_handle, data,
                                          size);
    }
    FlutterDesktopMessengerUnlock(messenger);
  };
  handler(message->message, message->message_size, std::move(reply));
}

void ForwardReply(const uint8_t* data, size_t size, void* user_data) {
  auto* reply = static_cast<BinaryReply*>(user_data);
  (*reply)(data, size);
  delete reply;
}

}  // namespace

BinaryMessengerImpl::BinaryMessengerImpl(
    FlutterDesktopMessengerRef core_messenger)
    : messenger_(core_messenger) {}

BinaryMessengerImpl::~BinaryMessengerImpl() = default;

void BinaryMessengerImpl::Send(const std::string& channel,
                               const uint8_t* message,
                               size_t message_size,
                               BinaryReply reply) const {
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message,
                                message_size);
    return;
  }
  auto* pending = new BinaryReply(std::move(reply));
  if (!FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(),
                                            message, message_size,
                                            &ForwardReply, pending)) {
    delete pending;
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr,
                                       nullptr);
    handlers_.erase(channel);
    return;
  }
  BinaryMessageHandler& stored = handlers_[channel];
  stored = std::move(handler);
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(),
                                     &ForwardToHandler, &stored);
}

}  // namespace flutter
