// What a plugin gets from the engine when it is registered: the engine's
// messenger, the view, and a place in the top-level window's message hook.
#ifndef FLUTTER_STANDIN_FLUTTER_PLUGIN_REGISTRAR_H_
#define FLUTTER_STANDIN_FLUTTER_PLUGIN_REGISTRAR_H_

#include <windows.h>

#include <stdbool.h>

#include "flutter_export.h"
#include "flutter_messenger.h"
#include "flutter_texture_registrar.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlutterDesktopPluginRegistrar* FlutterDesktopPluginRegistrarRef;
typedef struct FlutterDesktopView* FlutterDesktopViewRef;

// Called when the registrar's engine is destroyed.
typedef void (*FlutterDesktopOnPluginRegistrarDestroyed)(
    FlutterDesktopPluginRegistrarRef registrar);

// Offered every message of the top-level window before the host handles
// it; returns true and sets |result| to consume it.
typedef bool (*FlutterDesktopWindowProcCallback)(HWND hwnd,
                                                 UINT uMsg,
                                                 WPARAM wParam,
                                                 LPARAM lParam,
                                                 void* user_data,
                                                 LRESULT* result);

FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar);

// The texture registrar of the registrar's engine.
FLUTTER_EXPORT FlutterDesktopTextureRegistrarRef
FlutterDesktopRegistrarGetTextureRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

FLUTTER_EXPORT void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopOnPluginRegistrarDestroyed callback);

// The view of the registrar's engine; null while the engine has none.
FLUTTER_EXPORT FlutterDesktopViewRef
FlutterDesktopPluginRegistrarGetView(FlutterDesktopPluginRegistrarRef registrar);

FLUTTER_EXPORT void
FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopWindowProcCallback delegate,
    void* user_data);

FLUTTER_EXPORT void
FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopWindowProcCallback delegate);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_FLUTTER_PLUGIN_REGISTRAR_H_
