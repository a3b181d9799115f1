// Register function of the plugin "FlutterSecureStorageWindowsPlugin".
#ifndef FLUTTER_STANDIN_FLUTTER_SECURE_STORAGE_WINDOWS_FLUTTER_SECURE_STORAGE_WINDOWS_PLUGIN_H_
#define FLUTTER_STANDIN_FLUTTER_SECURE_STORAGE_WINDOWS_FLUTTER_SECURE_STORAGE_WINDOWS_PLUGIN_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void FlutterSecureStorageWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_FLUTTER_SECURE_STORAGE_WINDOWS_FLUTTER_SECURE_STORAGE_WINDOWS_PLUGIN_H_
