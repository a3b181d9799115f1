/*
 * Answers the method calls that arrive on a window's Flutter channel by looking the name up in a
 * table of plain functions. The handler set on the main window's channel passes each call, with
 * the window it captured, to HandleMainWindowCall, which adds that window's table and log
 * prefixes. AnswerWindowCall then does the logging, the lookup and the reply.
 */
#include "window_channel.h"

#include <flutter/standard_method_codec.h>

#include <string>
#include <utility>

#include "debug_log.h"
#include "win32_window.h"

std::unique_ptr<WindowChannel> MakeWindowChannel(
    flutter::BinaryMessenger* messenger) {
  return std::make_unique<WindowChannel>(
      messenger, kWindowChannelName,
      &flutter::StandardMethodCodec::GetInstance());
}

void AnswerWindowCall(HWND window, const WindowMethodCall& call,
                      std::unique_ptr<WindowMethodResult> result,
                      WindowMethodTable methods,
                      const WindowChannelLog& log) {
  const std::string& method = call.method_name();
  LogDebugLine(log.called + method);

  for (const WindowMethod& known : methods) {
    if (method != known.name) continue;
    // This line is logged even when the window is null, so it shows that the name matched, not
    // that the effect ran.
    if (known.effect_line != nullptr) LogDebugLine(known.effect_line);
    if (window != nullptr) known.effect(window);
    result->Success(flutter::EncodableValue(true));
    return;
  }
  LogDebugLine(log.unknown + method);
  result->NotImplemented();
}

namespace {

// The lambdas must capture nothing: only then do they convert to the plain function pointer that
// WindowMethod holds.
constexpr WindowMethod kMainWindowMethods[] = {
    {"setTitleBarTheme", "[C++] Calling UpdateTheme",
     [](HWND window) { Win32Window::UpdateTheme(window); }},
    {"focusWindow", "[C++] Calling SetForegroundWindow",
     [](HWND window) { SetForegroundWindow(window); }},
};

constexpr WindowChannelLog kMainWindowLog = {
    "[C++] MethodChannel called: ", "[C++] Unknown method: "};

}  // namespace

void HandleMainWindowCall(HWND window, const WindowMethodCall& call,
                          std::unique_ptr<WindowMethodResult> result) {
  AnswerWindowCall(window, call, std::move(result), kMainWindowMethods,
                   kMainWindowLog);
}

void SetMainWindowHandler(const WindowChannel& channel, HWND window) {
  channel.SetMethodCallHandler(
      [window](const WindowMethodCall& call,
               std::unique_ptr<WindowMethodResult> result) {
        HandleMainWindowCall(window, call, std::move(result));
      });
}
