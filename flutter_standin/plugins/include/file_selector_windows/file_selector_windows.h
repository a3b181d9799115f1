// Register function of the plugin "FileSelectorWindows".
#ifndef FLUTTER_STANDIN_FILE_SELECTOR_WINDOWS_FILE_SELECTOR_WINDOWS_H_
#define FLUTTER_STANDIN_FILE_SELECTOR_WINDOWS_FILE_SELECTOR_WINDOWS_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void FileSelectorWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_FILE_SELECTOR_WINDOWS_FILE_SELECTOR_WINDOWS_H_
