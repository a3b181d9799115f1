// What a plugin holds of the engine it is registered with: the engine's
// messenger and texture registrar, as wrapper objects over the C registrar
// its register function is given.
#ifndef FLUTTER_STANDIN_WRAPPER_PLUGIN_REGISTRAR_H_
#define FLUTTER_STANDIN_WRAPPER_PLUGIN_REGISTRAR_H_

#include <memory>
#include <set>

#include "flutter/binary_messenger.h"
#include "flutter/texture_registrar.h"
#include "flutter_plugin_registrar.h"

namespace flutter {

// A plugin, owned by its registrar once added.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

class PluginRegistrar {
 public:
  // |core_registrar| is the engine's; it must outlive this object.
  explicit PluginRegistrar(FlutterDesktopPluginRegistrarRef core_registrar);
  virtual ~PluginRegistrar();

  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  FlutterDesktopPluginRegistrarRef registrar() const { return registrar_; }
  BinaryMessenger* messenger() { return messenger_.get(); }
  TextureRegistrar* texture_registrar() { return texture_registrar_.get(); }

  // Keeps |plugin| alive as long as this registrar.
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::unique_ptr<TextureRegistrar> texture_registrar_;
  // Last, so destroyed first: plugins end before the messenger and texture
  // registrar they may hold.
  std::set<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_PLUGIN_REGISTRAR_H_
