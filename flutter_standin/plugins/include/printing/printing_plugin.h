// Register function of the plugin "PrintingPlugin".
#ifndef FLUTTER_STANDIN_PRINTING_PRINTING_PLUGIN_H_
#define FLUTTER_STANDIN_PRINTING_PRINTING_PLUGIN_H_

#include <flutter_plugin_registrar.h>

#include <flutter_plugin_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Joins the plugin to the engine of |registrar|.
FLUTTER_PLUGIN_EXPORT void PrintingPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_PRINTING_PRINTING_PLUGIN_H_
