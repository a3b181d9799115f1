// The application's main window: a Win32Window whose client area the
// engine's view fills. It owns the main window's engine (through its view
// controller), registers the plugins with it, opens the native window
// channel on it, and lets the engine look at every window message first.
#ifndef ZANDREL_HOST_FLUTTER_WINDOW_H_
#define ZANDREL_HOST_FLUTTER_WINDOW_H_

#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/method_channel.h>

#include <memory>

#include "win32_window.h"

class FlutterWindow : public Win32Window {
 public:
  // Keeps a copy of `project`; the engine starts in OnCreate.
  explicit FlutterWindow(const flutter::DartProject& project);
  ~FlutterWindow() override;

 protected:
  // Offers the message to the running engine and its plugins first; what
  // they consume goes no further. A font change also reloads the engine's
  // fonts. After a failed start the engine sees nothing.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept override;

  // Starts the engine with a view the size of the client area, registers
  // the plugins, embeds the view and opens the window channel. Returns
  // false when the engine or its view cannot be made; then no plugins are
  // registered and no channel is opened. The window stays hidden.
  bool OnCreate() override;

  // Ends the engine with its view, plugins and channel handlers. Safe to
  // run again.
  void OnDestroy() override;

 private:
  // The held controller if its start succeeded (engine and view); null
  // when none is held or its start failed.
  flutter::FlutterViewController* RunningController() const;

  flutter::DartProject project_;
  std::unique_ptr<flutter::FlutterViewController> view_controller_;
  std::unique_ptr<flutter::MethodChannel<flutter::EncodableValue>>
      native_channel_;
};

#endif  // ZANDREL_HOST_FLUTTER_WINDOW_H_
