// The native window channel, "zandrel/window_native": the one way the
// application asks the host for operations on its own window. Every engine
// (the main window's and each sub-window's) gets one, with the same name
// and codec; this unit holds those shared forms and the main window's
// methods.
#ifndef ZANDREL_HOST_WINDOW_CHANNEL_H_
#define ZANDREL_HOST_WINDOW_CHANNEL_H_

#include <windows.h>

#include <flutter/binary_messenger.h>
#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_channel.h>
#include <flutter/method_result.h>

#include <cstddef>
#include <memory>
#include <string_view>

inline constexpr char kWindowChannelName[] = "zandrel/window_native";

using WindowChannel = flutter::MethodChannel<flutter::EncodableValue>;
using WindowMethodCall = flutter::MethodCall<flutter::EncodableValue>;
using WindowMethodResult = flutter::MethodResult<flutter::EncodableValue>;

// A window channel on `messenger`, with the standard method codec.
std::unique_ptr<WindowChannel> MakeWindowChannel(
    flutter::BinaryMessenger* messenger);

// One method of a window channel: its exact name, the line logged before
// its effect (null: none), and its effect on the channel's window. Every
// method answers true once its effect ran, whatever the system did.
struct WindowMethod {
  std::string_view name;
  const char* effect_line;
  void (*effect)(HWND window);
};

// A channel's method table: a constant array of WindowMethod, seen whole
// (the array converts to it where a table is asked for).
struct WindowMethodTable {
  template <size_t N>
  constexpr WindowMethodTable(const WindowMethod (&table)[N])
      : methods(table), count(N) {}

  const WindowMethod* begin() const { return methods; }
  const WindowMethod* end() const { return methods + count; }

  const WindowMethod* methods;
  size_t count;
};

// The beginnings of a channel's two lines for every call: the one logged
// first, and the one logged for a name outside its table. Each is followed
// directly by the method name.
struct WindowChannelLog {
  const char* called;
  const char* unknown;
};

// Answers one call on a window channel, acting on `window`: logs
// `log.called` with the name, then runs the method of `methods` whose name
// equals the call's byte for byte (letter case included) and answers
// success with true; any other name is logged with `log.unknown` and
// answered not implemented. The arguments are never read. Exactly one
// answer is sent before returning. A null `window` (it is gone) runs no
// effect; the call is logged and answered all the same.
void AnswerWindowCall(HWND window, const WindowMethodCall& call,
                      std::unique_ptr<WindowMethodResult> result,
                      WindowMethodTable methods,
                      const WindowChannelLog& log);

// Answers one call on the main window's channel, acting on `window`:
// "setTitleBarTheme" re-applies the user's app theme to the title bar and
// "focusWindow" asks for the foreground; both answer true whatever the
// system did and whatever arguments came. Any other name, letter case
// included, is answered not implemented. Each call is logged.
void HandleMainWindowCall(HWND window, const WindowMethodCall& call,
                          std::unique_ptr<WindowMethodResult> result);

// Sets HandleMainWindowCall as `channel`'s handler. The handler holds
// `window` by value and nothing else; the messenger keeps it after the
// channel object is gone, until its engine ends.
void SetMainWindowHandler(const WindowChannel& channel, HWND window);

#endif  // ZANDREL_HOST_WINDOW_CHANNEL_H_
