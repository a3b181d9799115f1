// Register function of the plugin "LocalAuthPlugin".
#ifndef FLUTTER_STANDIN_LOCAL_AUTH_WINDOWS_LOCAL_AUTH_PLUGIN_H_
#define FLUTTER_STANDIN_LOCAL_AUTH_WINDOWS_LOCAL_AUTH_PLUGIN_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void LocalAuthPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_LOCAL_AUTH_WINDOWS_LOCAL_AUTH_PLUGIN_H_
