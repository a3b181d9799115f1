// Sub-windows: the further top-level windows the application opens through
// the multi-window plugin, each with an engine of its own. The plugin
// creates the window, its engine and its view controller; the host joins
// in through OnSubWindowCreated, which gives the window the application
// icon and opens the native window channel on the sub-window's own engine,
// with a larger set of methods than the main window's. Main thread only.
#ifndef ZANDREL_HOST_SUB_WINDOW_H_
#define ZANDREL_HOST_SUB_WINDOW_H_

#include <windows.h>

#include <memory>

#include "window_channel.h"

// The multi-window plugin's window-created callback. `flutter_view_controller`
// is the new sub-window's flutter::FlutterViewController, owned by the
// plugin and borrowed for this call only. Sets the big and small icons of
// the sub-window's top-level window (the root ancestor of the view) from
// the executable's icon 101, loaded for this window alone, each only if it
// loaded, and sets HandleSubWindowCall as the handler of
// "zandrel/window_native" on the sub-window's engine. The handler holds
// that top-level window, recognised as the same window for as long as it
// exists, and its icons; it lives as long as the engine, and the icons go
// with it. Registers no plugins.
void OnSubWindowCreated(void* flutter_view_controller);

// Answers one call on a sub-window's channel, acting on `window` (null:
// the sub-window is gone; nothing is done, and each method answers as it
// would have):
// "setAsFrameless" (nothing: the native title bar stays), "minimize",
// "maximize", "unmaximize", "close" (posts the close request and answers
// at once), "startDragging" (the system's move loop, answered when the
// drag ends), "setTitleBarTheme" (re-applies the user's app theme),
// "focusWindow" and "enterBorderlessFullscreen". Each answers true
// whatever the system did and whatever arguments came; any other name,
// letter case included, is answered not implemented. Each call is logged.
void HandleSubWindowCall(HWND window, const WindowMethodCall& call,
                         std::unique_ptr<WindowMethodResult> result);

// Makes `window` borderless and full screen on its nearest monitor: the
// style becomes exactly WS_POPUP | WS_VISIBLE (the extended style stays),
// and the window covers the monitor's whole rectangle, taskbar included.
// When the monitor cannot be queried only the style changes. The former
// style is not kept: there is no way back.
void EnterBorderlessFullscreen(HWND window);

#endif  // ZANDREL_HOST_SUB_WINDOW_H_
