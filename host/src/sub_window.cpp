#include "sub_window.h"

#include <flutter/flutter_view_controller.h>

#include <memory>
#include <utility>

#include "app_icon.h"
#include "debug_log.h"
#include "flutter_windows.h"
#include "win32_window.h"
#include "window_mark.h"

namespace {

// What the host keeps of one sub-window for as long as the handler on its
// engine lives: the window, recognised again by its mark, and the icons
// the host gave it.
class SubWindowTarget {
 public:
  // Gives `window` each of `icons` that loaded; a failed load leaves what
  // the window had.
  SubWindowTarget(HWND window, WindowIcons icons)
      : mark_(window), icons_(std::move(icons)) {
    SetIconIfLoaded(window, ICON_BIG, icons_.big_icon());
    SetIconIfLoaded(window, ICON_SMALL, icons_.small_icon());
  }

  // The icons go with the handler, taken off the window first when it is
  // still there (its engine ended first). A window already gone cannot be
  // asked whether other code took them over: they are kept.
  ~SubWindowTarget() {
    if (HWND window = mark_.Window()) icons_.ReleaseFrom(window);
  }

  SubWindowTarget(const SubWindowTarget&) = delete;
  SubWindowTarget& operator=(const SubWindowTarget&) = delete;

  // The sub-window while it is the same live window; null once it is gone.
  HWND Window() const { return mark_.Window(); }

 private:
  static void SetIconIfLoaded(HWND window, WPARAM which, HICON icon) {
    if (icon == nullptr) return;
    SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }

  WindowMark mark_;
  WindowIcons icons_;
};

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

  // Taken once: the handler acts on this window for as long as the engine
  // lives, and on no other window once it is gone.
  auto target = std::make_shared<SubWindowTarget>(
      GetAncestor(controller->view()->GetNativeWindow(), GA_ROOT),
      WindowIcons::Load());

  channel->SetMethodCallHandler(
      [target](const WindowMethodCall& call,
               std::unique_ptr<WindowMethodResult> result) {
        HandleSubWindowCall(target->Window(), call, std::move(result));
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
