// The engine's message channel endpoint, as a C API: handlers by channel
// name, one response per delivered message.
#ifndef FLUTTER_STANDIN_FLUTTER_MESSENGER_H_
#define FLUTTER_STANDIN_FLUTTER_MESSENGER_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "flutter_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlutterDesktopMessenger* FlutterDesktopMessengerRef;

// Identifies the message a response belongs to. Opaque; valid until the
// response is sent.
typedef struct FlutterDesktopMessageResponseHandle
    FlutterDesktopMessageResponseHandle;

// A message from the application to a native handler.
typedef struct {
  // Size of this struct, for forward compatibility.
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  // Hand this to FlutterDesktopMessengerSendResponse, exactly once.
  const FlutterDesktopMessageResponseHandle* response_handle;
} FlutterDesktopMessage;

// Called on the window thread for each message on the channel it is set for.
typedef void (*FlutterDesktopMessageCallback)(
    FlutterDesktopMessengerRef messenger,
    const FlutterDesktopMessage* message,
    void* user_data);

// Called with the application's answer to a message sent from native code.
typedef void (*FlutterDesktopBinaryReply)(const uint8_t* data,
                                          size_t data_size,
                                          void* user_data);

// Sends a message to the application; |reply| gets its answer (an empty
// answer when nothing there handles the channel). Returns false when the
// engine is gone.
FLUTTER_EXPORT bool FlutterDesktopMessengerSendWithReply(
    FlutterDesktopMessengerRef messenger,
    const char* channel,
    const uint8_t* message,
    const size_t message_size,
    const FlutterDesktopBinaryReply reply,
    void* user_data);

FLUTTER_EXPORT bool FlutterDesktopMessengerSend(
    FlutterDesktopMessengerRef messenger,
    const char* channel,
    const uint8_t* message,
    const size_t message_size);

// Answers the message that |handle| came with. A second answer to the same
// message is dropped.
// REQUIRES: the messenger is available (FlutterDesktopMessengerIsAvailable,
// asked under FlutterDesktopMessengerLock): like the engine, which would
// crash there, the stand-in ends the program on an answer after its engine
// is gone.
FLUTTER_EXPORT void FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger,
    const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data,
    size_t data_length);

// Sets the one handler of |channel|, replacing any former one; a null
// |callback| removes it.
FLUTTER_EXPORT void FlutterDesktopMessengerSetCallback(
    FlutterDesktopMessengerRef messenger,
    const char* channel,
    FlutterDesktopMessageCallback callback,
    void* user_data);

// The messenger outlives its engine while references are held, so that a
// late response can be dropped safely. Each AddRef needs one Release.
FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger);

FLUTTER_EXPORT void FlutterDesktopMessengerRelease(
    FlutterDesktopMessengerRef messenger);

// False once the messenger's engine has been destroyed. Asked under the
// lock, the answer holds until FlutterDesktopMessengerUnlock.
FLUTTER_EXPORT bool FlutterDesktopMessengerIsAvailable(
    FlutterDesktopMessengerRef messenger);

// Locks the messenger: while the lock is held its engine cannot go, so
// FlutterDesktopMessengerIsAvailable cannot change. Returns |messenger|.
// An answer from a thread other than the window thread is sent inside the
// lock. Safe on any thread; the lock is not recursive.
FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopMessengerLock(FlutterDesktopMessengerRef messenger);

FLUTTER_EXPORT void FlutterDesktopMessengerUnlock(
    FlutterDesktopMessengerRef messenger);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_FLUTTER_MESSENGER_H_
