#include "window_channel.h"

#include <flutter/standard_method_codec.h>

#include <string>

#include "debug_log.h"
#include "win32_window.h"

std::unique_ptr<WindowChannel> MakeWindowChannel(
    flutter::BinaryMessenger* messenger) {
  return std::make_unique<WindowChannel>(
      messenger, kWindowChannelName,
      &flutter::StandardMethodCodec::GetInstance());
}

void HandleMainWindowCall(HWND window, const WindowMethodCall& call,
                          std::unique_ptr<WindowMethodResult> result) {
  const std::string method = call.method_name();
  LogDebugLine("[C++] MethodChannel called: " + method);

  if (method == "setTitleBarTheme") {
    LogDebugLine("[C++] Calling UpdateTheme");
    Win32Window::UpdateTheme(window);
    result->Success(flutter::EncodableValue(true));
  } else if (method == "focusWindow") {
    LogDebugLine("[C++] Calling SetForegroundWindow");
    SetForegroundWindow(window);
    result->Success(flutter::EncodableValue(true));
  } else {
    LogDebugLine("[C++] Unknown method: " + method);
    result->NotImplemented();
  }
}

void SetMainWindowHandler(const WindowChannel& channel, HWND window) {
  channel.SetMethodCallHandler(
      [window](const WindowMethodCall& call,
               std::unique_ptr<WindowMethodResult> result) {
        HandleMainWindowCall(window, call, std::move(result));
      });
}
