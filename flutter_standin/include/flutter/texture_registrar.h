// External textures for plugins: a texture is a source of frames (pixel
// buffers or GPU surfaces) that the engine draws into the application's UI
// under the id it was registered with.
#ifndef FLUTTER_STANDIN_WRAPPER_TEXTURE_REGISTRAR_H_
#define FLUTTER_STANDIN_WRAPPER_TEXTURE_REGISTRAR_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <variant>

#include "flutter_texture_registrar.h"

namespace flutter {

// A texture whose frames are pixel buffers, made on request.
class PixelBufferTexture {
 public:
  // Asked for a frame of the given size; may return null (no frame).
  typedef std::function<const FlutterDesktopPixelBuffer*(size_t width,
                                                         size_t height)>
      CopyBufferCallback;

  explicit PixelBufferTexture(CopyBufferCallback copy_buffer_callback)
      : copy_buffer_callback_(std::move(copy_buffer_callback)) {}

  const FlutterDesktopPixelBuffer* CopyPixelBuffer(size_t width,
                                                   size_t height) const {
    return copy_buffer_callback_(width, height);
  }

 private:
  CopyBufferCallback copy_buffer_callback_;
};

// A texture whose frames are GPU surfaces of one type.
class GpuSurfaceTexture {
 public:
  typedef std::function<const FlutterDesktopGpuSurfaceDescriptor*(
      size_t width,
      size_t height)>
      ObtainDescriptorCallback;

  GpuSurfaceTexture(FlutterDesktopGpuSurfaceType surface_type,
                    ObtainDescriptorCallback obtain_descriptor_callback)
      : surface_type_(surface_type),
        obtain_descriptor_callback_(std::move(obtain_descriptor_callback)) {}

  FlutterDesktopGpuSurfaceType surface_type() const { return surface_type_; }

  const FlutterDesktopGpuSurfaceDescriptor* ObtainDescriptor(
      size_t width,
      size_t height) const {
    return obtain_descriptor_callback_(width, height);
  }

 private:
  FlutterDesktopGpuSurfaceType surface_type_;
  ObtainDescriptorCallback obtain_descriptor_callback_;
};

typedef std::variant<PixelBufferTexture, GpuSurfaceTexture> TextureVariant;

class TextureRegistrar {
 public:
  virtual ~TextureRegistrar() = default;

  // Registers |texture|, which must outlive its registration. Returns its
  // id, or -1 when the engine refuses it.
  virtual int64_t RegisterTexture(TextureVariant* texture) = 0;

  // Tells the engine the texture has a new frame; false for an unknown id.
  virtual bool MarkTextureFrameAvailable(int64_t texture_id) = 0;

  // Unregisters the texture; |callback|, if set, runs once that is done,
  // after this call has returned. Until then the texture must stay.
  virtual void UnregisterTexture(int64_t texture_id,
                                 std::function<void()> callback) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_WRAPPER_TEXTURE_REGISTRAR_H_
