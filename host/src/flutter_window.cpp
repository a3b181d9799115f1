#include "flutter_window.h"

#include <optional>
#include <utility>

#include "debug_log.h"
#include "plugin_registrant.h"
#include "window_channel.h"

FlutterWindow::FlutterWindow(const flutter::DartProject& project)
    : project_(project) {}

FlutterWindow::~FlutterWindow() {
  native_channel_.reset();
  view_controller_.reset();
}

bool FlutterWindow::OnCreate() {
  LogDebugLine("[C++] FlutterWindow::OnCreate() called");
  if (!Win32Window::OnCreate()) return false;

  const RECT frame = GetClientBounds();
  // The controller made before, if any, goes once the new one is in place.
  std::unique_ptr<flutter::FlutterViewController> previous =
      std::exchange(view_controller_,
                    std::make_unique<flutter::FlutterViewController>(
                        frame.right - frame.left, frame.bottom - frame.top,
                        project_));
  previous.reset();
  if (view_controller_->engine() == nullptr ||
      view_controller_->view() == nullptr) {
    return false;
  }

  RegisterAppPlugins(view_controller_->engine());
  SetContentWindow(view_controller_->view()->GetNativeWindow());

  native_channel_ = MakeWindowChannel(view_controller_->engine()->messenger());
  SetMainWindowHandler(*native_channel_, GetWindowHandle());
  LogDebugLine("[C++] MethodChannel registered on zandrel/window_native");

  view_controller_->ForceRedraw();
  return true;
}

void FlutterWindow::OnDestroy() {
  // reset() empties the member before the controller ends, so messages
  // that reach HandleMessage while the view goes find no controller.
  view_controller_.reset();
  Win32Window::OnDestroy();
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
  if (flutter::FlutterViewController* running = RunningController()) {
    std::optional<LRESULT> consumed =
        running->HandleTopLevelWindowProc(window, message, wparam, lparam);
    if (consumed) return *consumed;
    if (message == WM_FONTCHANGE) running->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

flutter::FlutterViewController* FlutterWindow::RunningController() const {
  // A controller whose start failed keeps an engine object whose engine is
  // gone and has no view: neither messages nor a font reload may reach it.
  if (view_controller_ && view_controller_->engine() != nullptr &&
      view_controller_->view() != nullptr) {
    return view_controller_.get();
  }
  return nullptr;
}
