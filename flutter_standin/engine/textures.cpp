// The texture registrar of an engine: ids for external textures, checked
// as the engine checks them. The stand-in draws no frames, so a texture's
// frame callback is never asked for pixels.

#include "engine_state.h"

namespace {

constexpr int64_t kInvalidTexture = -1;

// Whether the engine could draw frames from |info|.
bool IsDrawable(const FlutterDesktopTextureInfo& info) {
  switch (info.type) {
    case kFlutterDesktopPixelBufferTexture:
      return info.pixel_buffer_config.callback != nullptr;
    case kFlutterDesktopGpuSurfaceTexture: {
      const FlutterDesktopGpuSurfaceTextureConfig& config =
          info.gpu_surface_config;
      return config.struct_size >= sizeof(config) &&
             (config.type == kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle ||
              config.type == kFlutterDesktopGpuSurfaceTypeD3d11Texture2D) &&
             config.callback != nullptr;
    }
  }
  return false;
}

}  // namespace

extern "C" {

int64_t FlutterDesktopTextureRegistrarRegisterExternalTexture(
    FlutterDesktopTextureRegistrarRef texture_registrar,
    const FlutterDesktopTextureInfo* info) {
  if (info == nullptr || !IsDrawable(*info)) {
    return kInvalidTexture;
  }
  int64_t id = texture_registrar->next_id++;
  texture_registrar->textures.insert(id);
  return id;
}

void FlutterDesktopTextureRegistrarUnregisterExternalTexture(
    FlutterDesktopTextureRegistrarRef texture_registrar,
    int64_t texture_id,
    void (*callback)(void* user_data),
    void* user_data) {
  texture_registrar->textures.erase(texture_id);
  // The engine finishes on another thread and reports back later; so does
  // the stand-in, never before this call has returned.
  if (callback != nullptr) {
    standin::PostToWindowThread([callback, user_data] { callback(user_data); });
  }
}

bool FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(
    FlutterDesktopTextureRegistrarRef texture_registrar,
    int64_t texture_id) {
  return texture_registrar->textures.count(texture_id) != 0;
}

}  // extern "C"
