// Registration of the application's plugins with the main window's engine.
#ifndef ZANDREL_HOST_PLUGIN_REGISTRANT_H_
#define ZANDREL_HOST_PLUGIN_REGISTRANT_H_

#include <flutter/plugin_registry.h>

// Hands each of the application's plugins (the one list of them is the
// plugin table in docs/ARCHITECTURE.md) its registrar of `registry`, in
// that table's order. The plugins report nothing back.
void RegisterAppPlugins(flutter::PluginRegistry* registry);

#endif  // ZANDREL_HOST_PLUGIN_REGISTRANT_H_
