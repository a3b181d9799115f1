/*
 * Translates C++ texture variants into the engine's C description and forwards registration,
 * new-frame and removal calls to the C registrar. Each supported kind gets a captureless lambda,
 * which converts to the plain function pointer a C interface takes, with the texture's address as
 * user data to find the object again. The id from registration is what the other two calls take.
 */
#include "texture_registrar_impl.h"

#include <memory>

namespace flutter {

int64_t TextureRegistrarImpl::RegisterTexture(TextureVariant* texture) {
  FlutterDesktopTextureInfo info = {};
  if (auto* pixel_buffer = std::get_if<PixelBufferTexture>(texture)) {
    info.type = kFlutterDesktopPixelBufferTexture;
    // The address is passed on, not a copy, so the variant must stay alive and unchanged in kind
    // while the engine may call back.
    info.pixel_buffer_config.user_data = pixel_buffer;
    info.pixel_buffer_config.callback =
        [](size_t width, size_t height,
           void* user_data) -> const FlutterDesktopPixelBuffer* {
      return static_cast<const PixelBufferTexture*>(user_data)
          ->CopyPixelBuffer(width, height);
    };
  } else if (auto* gpu_surface = std::get_if<GpuSurfaceTexture>(texture)) {
    info.type = kFlutterDesktopGpuSurfaceTexture;
    info.gpu_surface_config.struct_size = sizeof(info.gpu_surface_config);
    info.gpu_surface_config.type = gpu_surface->surface_type();
    info.gpu_surface_config.user_data = gpu_surface;
    info.gpu_surface_config.callback =
        [](size_t width, size_t height,
           void* user_data) -> const FlutterDesktopGpuSurfaceDescriptor* {
      return static_cast<const GpuSurfaceTexture*>(user_data)
          ->ObtainDescriptor(width, height);
    };
  } else {
    // Also reached for a null `texture`, since std::get_if then gives null; the engine is not
    // called.
    return -1;
  }
  return FlutterDesktopTextureRegistrarRegisterExternalTexture(
      texture_registrar_, &info);
}

bool TextureRegistrarImpl::MarkTextureFrameAvailable(int64_t texture_id) {
  return FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(
      texture_registrar_, texture_id);
}

void TextureRegistrarImpl::UnregisterTexture(int64_t texture_id,
                                             std::function<void()> callback) {
  // Calling an empty std::function throws, so none is passed on.
  if (!callback) {
    FlutterDesktopTextureRegistrarUnregisterExternalTexture(
        texture_registrar_, texture_id, nullptr, nullptr);
    return;
  }
  // Handed to the engine, which reports back once; freed when it has.
  auto* pending = new std::function<void()>(std::move(callback));
  FlutterDesktopTextureRegistrarUnregisterExternalTexture(
      texture_registrar_, texture_id,
      [](void* user_data) {
        // Takes ownership before the call, so leaving the lambda deletes the function.
        std::unique_ptr<std::function<void()>> done(
            static_cast<std::function<void()>*>(user_data));
        (*done)();
      },
      pending);
}

}  // namespace flutter
