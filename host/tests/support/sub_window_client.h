// The application's side of sub-windows, for tests: opens one through the
// multi-window plugin on the main window's engine as the UI code does, and
// reads the answers of the channels.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_SUB_WINDOW_CLIENT_H_
#define ZANDREL_HOST_TESTS_SUPPORT_SUB_WINDOW_CLIENT_H_

#include <windows.h>

#include <flutter/encodable_value.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "flutter_windows.h"

// A sub-window the multi-window plugin made: its id, its top-level window
// and its own engine.
struct OpenedSubWindow {
  int64_t id = 0;
  HWND window = nullptr;
  FlutterDesktopEngineRef engine = nullptr;
};

// Asks the multi-window plugin registered with `main_engine` for a new
// sub-window and shows it, as the application does. Nothing when the
// plugin refused either request.
std::optional<OpenedSubWindow> OpenSubWindow(
    FlutterDesktopEngineRef main_engine);

// The value of an encoded success answer; nothing for any other answer.
std::optional<flutter::EncodableValue> DecodeSuccess(
    const std::vector<uint8_t>& reply);

// Dispatches every message waiting for this thread's windows, so that
// requests posted to them (a close, for example) take effect.
void DispatchPendingMessages();

#endif  // ZANDREL_HOST_TESTS_SUPPORT_SUB_WINDOW_CLIENT_H_
