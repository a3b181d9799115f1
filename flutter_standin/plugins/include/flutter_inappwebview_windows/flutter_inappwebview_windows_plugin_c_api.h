// Register function of the plugin "FlutterInappwebviewWindowsPluginCApi".
#ifndef FLUTTER_STANDIN_FLUTTER_INAPPWEBVIEW_WINDOWS_FLUTTER_INAPPWEBVIEW_WINDOWS_PLUGIN_C_API_H_
#define FLUTTER_STANDIN_FLUTTER_INAPPWEBVIEW_WINDOWS_FLUTTER_INAPPWEBVIEW_WINDOWS_PLUGIN_C_API_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_FLUTTER_INAPPWEBVIEW_WINDOWS_FLUTTER_INAPPWEBVIEW_WINDOWS_PLUGIN_C_API_H_
