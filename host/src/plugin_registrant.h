// Registration of the application's plugins with the main window's engine.
#ifndef ZANDREL_HOST_PLUGIN_REGISTRANT_H_
#define ZANDREL_HOST_PLUGIN_REGISTRANT_H_

#include <flutter/plugin_registry.h>

// Hands each of the application's thirteen plugins its registrar of
// `registry`, in a fixed order. The plugins report nothing back.
void RegisterAppPlugins(flutter::PluginRegistry* registry);

#endif  // ZANDREL_HOST_PLUGIN_REGISTRANT_H_
