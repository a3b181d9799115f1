// Register function of the plugin "DesktopMultiWindowPlugin".
#ifndef FLUTTER_STANDIN_DESKTOP_MULTI_WINDOW_DESKTOP_MULTI_WINDOW_PLUGIN_H_
#define FLUTTER_STANDIN_DESKTOP_MULTI_WINDOW_DESKTOP_MULTI_WINDOW_PLUGIN_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void DesktopMultiWindowPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

// Called with the address of each new sub-window's
// flutter::FlutterViewController, which the plugin owns; the callee
// borrows it for the length of the call.
typedef void (*WindowCreatedCallback)(void* flutter_view_controller);

// Sets the one function called for every sub-window the plugin creates,
// right after its engine and view exist. Null stops the calls.
FLUTTER_PLUGIN_EXPORT void DesktopMultiWindowSetWindowCreatedCallback(
    WindowCreatedCallback callback);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_DESKTOP_MULTI_WINDOW_DESKTOP_MULTI_WINDOW_PLUGIN_H_
