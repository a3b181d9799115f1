// Register function of the plugin "UrlLauncherWindows".
#ifndef FLUTTER_STANDIN_URL_LAUNCHER_WINDOWS_URL_LAUNCHER_WINDOWS_H_
#define FLUTTER_STANDIN_URL_LAUNCHER_WINDOWS_URL_LAUNCHER_WINDOWS_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void UrlLauncherWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_URL_LAUNCHER_WINDOWS_URL_LAUNCHER_WINDOWS_H_
