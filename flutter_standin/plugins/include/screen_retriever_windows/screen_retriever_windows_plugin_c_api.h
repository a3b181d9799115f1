// Register function of the plugin "ScreenRetrieverWindowsPluginCApi".
#ifndef FLUTTER_STANDIN_SCREEN_RETRIEVER_WINDOWS_SCREEN_RETRIEVER_WINDOWS_PLUGIN_C_API_H_
#define FLUTTER_STANDIN_SCREEN_RETRIEVER_WINDOWS_SCREEN_RETRIEVER_WINDOWS_PLUGIN_C_API_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_SCREEN_RETRIEVER_WINDOWS_SCREEN_RETRIEVER_WINDOWS_PLUGIN_C_API_H_
