// Where plugins get the registrar through which they join an engine.
#ifndef FLUTTER_STANDIN_FLUTTER_PLUGIN_REGISTRY_H_
#define FLUTTER_STANDIN_FLUTTER_PLUGIN_REGISTRY_H_

#include <string>

#include "flutter_plugin_registrar.h"

namespace flutter {

class PluginRegistry {
 public:
  PluginRegistry() = default;
  virtual ~PluginRegistry() = default;

  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  // The registrar under which the plugin |plugin_name| is registered.
  virtual FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(
      const std::string& plugin_name) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_PLUGIN_REGISTRY_H_
