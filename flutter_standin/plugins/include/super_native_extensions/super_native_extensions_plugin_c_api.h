// Register function of the plugin "SuperNativeExtensionsPluginCApi".
#ifndef FLUTTER_STANDIN_SUPER_NATIVE_EXTENSIONS_SUPER_NATIVE_EXTENSIONS_PLUGIN_C_API_H_
#define FLUTTER_STANDIN_SUPER_NATIVE_EXTENSIONS_SUPER_NATIVE_EXTENSIONS_PLUGIN_C_API_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void SuperNativeExtensionsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_SUPER_NATIVE_EXTENSIONS_SUPER_NATIVE_EXTENSIONS_PLUGIN_C_API_H_
