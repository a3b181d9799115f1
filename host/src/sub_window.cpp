#include "sub_window.h"

#include <flutter/flutter_view_controller.h>

#include <utility>

#include "app_icon.h"
#include "debug_log.h"
#include "flutter_windows.h"
#include "win32_window.h"

namespace {

// Sets one of the window's icons, only when it loaded: a failed load
// leaves what the window had.
void SetIconIfLoaded(HWND window, WPARAM which, HICON icon) {
  if (icon == nullptr) return;
  SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
}

// Hands the drag to the system's own move loop, as a press of the left
// button on the title bar would; returns when the drag has ended.
void StartDragging(HWND window) {
  ReleaseCapture();
  SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, /*lParam=*/0);
}

constexpr WindowMethod kSubWindowMethods[] = {
    {"setAsFrameless",
     "[C++] SubWindow setAsFrameless called (deprecated - using native "
     "title bar)",
     [](HWND) {}},
    {"minimize", nullptr, [](HWND window) { ShowWindow(window, SW_MINIMIZE); }},
    {"maximize", nullptr,
     [](HWND window) { ShowWindow(window, SW_SHOWMAXIMIZED); }},
    {"unmaximize", nullptr,
     [](HWND window) { ShowWindow(window, SW_RESTORE); }},
    // Only asks: the window closes later, as if the user had closed it.
    {"close", nullptr,
     [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
    {"startDragging", nullptr, StartDragging},
    {"setTitleBarTheme", "[C++] SubWindow calling UpdateTheme",
     [](HWND window) { Win32Window::UpdateTheme(window); }},
    {"focusWindow", "[C++] SubWindow calling SetForegroundWindow",
     [](HWND window) { SetForegroundWindow(window); }},
    {"enterBorderlessFullscreen", "[C++] SubWindow enterBorderlessFullscreen",
     EnterBorderlessFullscreen},
};

constexpr WindowChannelLog kSubWindowLog = {
    "[C++] SubWindow MethodChannel called: ",
    "[C++] SubWindow unknown method: "};

}  // namespace

void OnSubWindowCreated(void* flutter_view_controller) {
  LogDebugLine("[C++] OnSubWindowCreated callback invoked");
  auto* controller =
      static_cast<flutter::FlutterViewController*>(flutter_view_controller);
  std::unique_ptr<WindowChannel> channel =
      MakeWindowChannel(controller->engine()->messenger());

  // Taken once: the handler keeps acting on this window for as long as
  // the engine lives.
  HWND window = GetAncestor(controller->view()->GetNativeWindow(), GA_ROOT);

  SetIconIfLoaded(window, ICON_BIG, LoadAppIcon(SM_CXICON, SM_CYICON));
  SetIconIfLoaded(window, ICON_SMALL, LoadAppIcon(SM_CXSMICON, SM_CYSMICON));

  channel->SetMethodCallHandler(
      [window](const WindowMethodCall& call,
               std::unique_ptr<WindowMethodResult> result) {
        HandleSubWindowCall(window, call, std::move(result));
      });
  LogDebugLine(
      "[C++] SubWindow MethodChannel registered on zandrel/window_native");
}

void HandleSubWindowCall(HWND window, const WindowMethodCall& call,
                         std::unique_ptr<WindowMethodResult> result) {
  AnswerWindowCall(window, call, std::move(result), kSubWindowMethods,
                   kSubWindowLog);
}

void EnterBorderlessFullscreen(HWND window) {
  SetWindowLongPtrW(window, GWL_STYLE,
                    static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return;
  // The whole monitor, not its work area: the window covers the taskbar.
  const RECT& area = info.rcMonitor;
  SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}
