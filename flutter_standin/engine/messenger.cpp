// The engine's messenger: one handler per channel name, one answer per
// delivered message, and no answer accepted once the engine is gone.

#include <cstdlib>
#include <iostream>

#include "engine_state.h"

namespace standin {
namespace {

const FlutterDesktopMessageResponseHandle* HandleOf(uintptr_t id) {
  return reinterpret_cast<const FlutterDesktopMessageResponseHandle*>(id);
}

uintptr_t IdOf(const FlutterDesktopMessageResponseHandle* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

FlutterDesktopMessenger* CreateMessenger(FlutterDesktopEngine* engine) {
  auto* messenger = new FlutterDesktopMessenger();
  messenger->engine = engine;
  return messenger;
}

void EndMessenger(FlutterDesktopMessenger* messenger) {
  {
    // Waits for whoever holds the lock and is about to answer.
    std::lock_guard<std::mutex> locked(messenger->lock);
    messenger->engine = nullptr;
  }
  messenger->handlers.clear();
  messenger->pending.clear();
  FlutterDesktopMessengerRelease(messenger);
}

Delivery DeliverMessage(FlutterDesktopMessenger* messenger,
                        const std::string& channel,
                        const uint8_t* message,
                        size_t size) {
  Delivery delivery;
  auto found = messenger->handlers.find(channel);
  if (messenger->engine == nullptr || found == messenger->handlers.end()) {
    return delivery;
  }
  // Copied: the handler may replace or remove itself while it runs.
  FlutterDesktopMessenger::Handler handler = found->second;
  uintptr_t id = messenger->next_id++;
  messenger->pending[id];

  FlutterDesktopMessage desktop_message = {};
  desktop_message.struct_size = sizeof(desktop_message);
  desktop_message.channel = channel.c_str();
  desktop_message.message = message;
  desktop_message.message_size = size;
  desktop_message.response_handle = HandleOf(id);

  // The handler may destroy the engine; the messenger stays while held.
  FlutterDesktopMessengerAddRef(messenger);
  handler.callback(messenger, &desktop_message, handler.user_data);
  delivery.handled = true;
  auto pending = messenger->pending.find(id);
  if (pending != messenger->pending.end()) {
    delivery.responses = pending->second.responses;
    delivery.reply = std::move(pending->second.reply);
    if (delivery.responses > 0) {
      messenger->pending.erase(pending);
    } else {
      pending->second.in_delivery = false;
    }
  }
  FlutterDesktopMessengerRelease(messenger);
  return delivery;
}

}  // namespace standin

extern "C" {

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger,
                                          const char* channel,
                                          const uint8_t* message,
                                          const size_t message_size,
                                          const FlutterDesktopBinaryReply reply,
                                          void* user_data) {
  (void)channel;
  (void)message;
  (void)message_size;
  if (messenger == nullptr || messenger->engine == nullptr) {
    return false;
  }
  // The stand-in application handles no channel of its own, so every
  // message is answered empty, as an unhandled one is.
  if (reply != nullptr) {
    reply(nullptr, 0, user_data);
  }
  return true;
}

bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger,
                                 const char* channel,
                                 const uint8_t* message,
                                 const size_t message_size) {
  return FlutterDesktopMessengerSendWithReply(messenger, channel, message,
                                              message_size, nullptr, nullptr);
}

void FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger,
    const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data,
    size_t data_length) {
  // The engine answers through the messenger's engine, which is gone: it
  // would crash. The stand-in stops at once instead, so that an answer not
  // guarded by the availability check cannot pass unnoticed.
  if (messenger->engine == nullptr) {
    std::cerr << "Response through a messenger whose engine is gone"
              << std::endl;
    std::abort();
  }
  auto pending = messenger->pending.find(standin::IdOf(handle));
  if (pending == messenger->pending.end()) {
    return;
  }
  FlutterDesktopMessenger::Pending& record = pending->second;
  if (!record.in_delivery) {
    messenger->pending.erase(pending);
    return;
  }
  if (++record.responses == 1 && data != nullptr) {
    record.reply.assign(data, data + data_length);
  }
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger,
                                        const char* channel,
                                        FlutterDesktopMessageCallback callback,
                                        void* user_data) {
  if (messenger == nullptr || messenger->engine == nullptr ||
      channel == nullptr) {
    return;
  }
  if (callback == nullptr) {
    messenger->handlers.erase(channel);
    return;
  }
  messenger->handlers[channel] = {callback, user_data};
}

FlutterDesktopMessengerRef FlutterDesktopMessengerAddRef(
    FlutterDesktopMessengerRef messenger) {
  ++messenger->references;
  return messenger;
}

void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger) {
  if (--messenger->references == 0) {
    delete messenger;
  }
}

bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger) {
  return messenger != nullptr && messenger->engine != nullptr;
}

FlutterDesktopMessengerRef FlutterDesktopMessengerLock(
    FlutterDesktopMessengerRef messenger) {
  messenger->lock.lock();
  return messenger;
}

void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef messenger) {
  messenger->lock.unlock();
}

}  // extern "C"
