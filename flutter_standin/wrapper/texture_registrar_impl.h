// The wrapper's own TextureRegistrar, handed to plugins through their
// PluginRegistrar; not part of the public headers.
#ifndef FLUTTER_STANDIN_WRAPPER_TEXTURE_REGISTRAR_IMPL_H_
#define FLUTTER_STANDIN_WRAPPER_TEXTURE_REGISTRAR_IMPL_H_

#include <cstdint>
#include <functional>

#include "flutter/texture_registrar.h"
#include "flutter_texture_registrar.h"

namespace flutter {

// The TextureRegistrar of an engine, over its C texture registrar.
class TextureRegistrarImpl : public TextureRegistrar {
 public:
  explicit TextureRegistrarImpl(
      FlutterDesktopTextureRegistrarRef texture_registrar)
      : texture_registrar_(texture_registrar) {}

  TextureRegistrarImpl(const TextureRegistrarImpl&) = delete;
  TextureRegistrarImpl& operator=(const TextureRegistrarImpl&) = delete;

  int64_t RegisterTexture(TextureVariant* texture) override;
  bool MarkTextureFrameAvailable(int64_t texture_id) override;
  void UnregisterTexture(int64_t texture_id,
                         std::function<void()> callback) override;

 private:
  FlutterDesktopTextureRegistrarRef texture_registrar_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_TEXTURE_REGISTRAR_IMPL_H_
