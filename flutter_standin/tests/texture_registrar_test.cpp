// External textures through the engine's C API and the texture registrar
// a plugin's registrar gives it: which registrations the engine takes, frame notices by id,
// and the unregistration that finishes after the call has returned.
#include "flutter_texture_registrar.h"

#include <cstdint>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/plugin_registrar.h"
#include "flutter/texture_registrar.h"
#include "flutter_windows.h"
#include "standin/control.h"

namespace {

// Registration looks at whether a callback is present, so the tests need just an address to pass;
// the arguments are ignored and no pixels are supplied.
const FlutterDesktopPixelBuffer* NoPixels(size_t, size_t, void*) {
  return nullptr;
}

const FlutterDesktopGpuSurfaceDescriptor* NoSurface(size_t, size_t, void*) {
  return nullptr;
}

// Zeroing the structure first leaves the fields not set here null or 0. The type must match the
// configuration that is filled in, since it tells the engine which one to read.
FlutterDesktopTextureInfo PixelBuffer(
    FlutterDesktopPixelBufferTextureCallback callback) {
  FlutterDesktopTextureInfo info = {};
  info.type = kFlutterDesktopPixelBufferTexture;
  info.pixel_buffer_config.callback = callback;
  return info;
}

// The size is a parameter so that a test can claim a structure shorter than the real one.
FlutterDesktopTextureInfo GpuSurface(
    FlutterDesktopGpuSurfaceType type,
    size_t struct_size,
    FlutterDesktopGpuSurfaceTextureCallback callback) {
  FlutterDesktopTextureInfo info = {};
  info.type = kFlutterDesktopGpuSurfaceTexture;
  info.gpu_surface_config.struct_size = struct_size;
  info.gpu_surface_config.type = type;
  info.gpu_surface_config.callback = callback;
  return info;
}

// Handles what is already queued and returns as soon as the queue is empty, where GetMessageW
// would wait. Unregistration callbacks arrive through this loop.
void RunPendingWindowMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
}

// Gives each test its own controller and engine, and the texture registrar reached through the
// engine's C API. A failed assertion in SetUp keeps the test body from running with null handles.
class TextureRegistrarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = std::make_unique<flutter::FlutterViewController>(
        100, 100, flutter::DartProject(L"data"));
    FlutterDesktopEngineRef engine =
        StandinEngineOfView(controller_->view()->GetNativeWindow());
    ASSERT_NE(engine, nullptr);
    plugin_registrar_ =
        FlutterDesktopEngineGetPluginRegistrar(engine, "TextureTest");
    textures_ = FlutterDesktopRegistrarGetTextureRegistrar(plugin_registrar_);
    ASSERT_NE(textures_, nullptr);
  }

  // Owns the view and engine behind the two handles below, so it has to stay alive while they are
  // used.
  std::unique_ptr<flutter::FlutterViewController> controller_;
  FlutterDesktopPluginRegistrarRef plugin_registrar_ = nullptr;
  FlutterDesktopTextureRegistrarRef textures_ = nullptr;
};

constexpr size_t kGpuConfigSize = sizeof(FlutterDesktopGpuSurfaceTextureConfig);

TEST_F(TextureRegistrarTest, TakesOnlyTexturesItCouldDraw) {
  struct Case {
    const char* name;
    FlutterDesktopTextureInfo info;
    bool taken;
  };
  // Each refused row differs from an accepted one in a single respect: no callback, no surface
  // type, or a size one byte too small.
  const Case cases[] = {
      {"pixel buffer", PixelBuffer(&NoPixels), true},
      {"pixel buffer without callback", PixelBuffer(nullptr), false},
      {"DXGI shared handle",
       GpuSurface(kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle,
                  kGpuConfigSize, &NoSurface),
       true},
      {"D3D11 texture",
       GpuSurface(kFlutterDesktopGpuSurfaceTypeD3d11Texture2D, kGpuConfigSize,
                  &NoSurface),
       true},
      {"GPU surface of no type",
       GpuSurface(kFlutterDesktopGpuSurfaceTypeNone, kGpuConfigSize,
                  &NoSurface),
       false},
      {"GPU surface config cut short",
       GpuSurface(kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle,
                  kGpuConfigSize - 1, &NoSurface),
       false},
      {"GPU surface without callback",
       GpuSurface(kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle,
                  kGpuConfigSize, nullptr),
       false},
  };
  // Collects the ids handed out; insert reports false in its second member if an id was already
  // there, which exposes a repeat.
  std::set<int64_t> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t id =
        FlutterDesktopTextureRegistrarRegisterExternalTexture(textures_, &c.info);
    if (c.taken) {
      EXPECT_GE(id, 0);
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
    } else {
      EXPECT_EQ(id, -1);
    }
  }
  // Otherwise a valid pixel buffer, so the unknown type alone can be the reason for the refusal.
  FlutterDesktopTextureInfo unknown_kind = PixelBuffer(&NoPixels);
  unknown_kind.type = static_cast<FlutterDesktopTextureType>(7);
  EXPECT_EQ(FlutterDesktopTextureRegistrarRegisterExternalTexture(
                textures_, &unknown_kind),
            -1);
  EXPECT_EQ(FlutterDesktopTextureRegistrarRegisterExternalTexture(textures_,
                                                                  nullptr),
            -1);
}

TEST_F(TextureRegistrarTest, NewFramesAreTakenForRegisteredTexturesOnly) {
  const FlutterDesktopTextureInfo info = PixelBuffer(&NoPixels);
  int64_t id =
      FlutterDesktopTextureRegistrarRegisterExternalTexture(textures_, &info);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(
      FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures_,
                                                                      id));
  // The fixture's registrar has a single texture here, so id + 1 is unknown; -1 is what a refused
  // registration returns, and passing it on must be harmless.
  for (int64_t unknown : {id + 1, int64_t{-1}}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(
        textures_, unknown));
  }
}

TEST_F(TextureRegistrarTest, UnregisteringReportsBackAfterTheCallReturned) {
  const FlutterDesktopTextureInfo info = PixelBuffer(&NoPixels);
  int64_t id =
      FlutterDesktopTextureRegistrarRegisterExternalTexture(textures_, &info);
  ASSERT_GE(id, 0);

  // A counter and not a flag, so that a callback run twice would be noticed. It must stay in scope
  // until the pending messages have run, because the engine holds its address.
  int done = 0;
  // The lambda captures nothing, which lets it convert to the plain function pointer that the C
  // API takes; the counter travels as user data instead.
  FlutterDesktopTextureRegistrarUnregisterExternalTexture(
      textures_, id, [](void* user_data) { ++*static_cast<int*>(user_data); },
      &done);
  EXPECT_EQ(done, 0);
  // The id stops working at once, although the callback is still to come.
  EXPECT_FALSE(
      FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(textures_,
                                                                      id));
  RunPendingWindowMessages();
  EXPECT_EQ(done, 1);

  // Without a callback, and for an id that is not registered, nothing is
  // reported and nothing fails.
  FlutterDesktopTextureRegistrarUnregisterExternalTexture(textures_, id,
                                                          nullptr, nullptr);
  RunPendingWindowMessages();
  EXPECT_EQ(done, 1);
}

// The wrapper's registrar, as a plugin gets it, over the same C functions.
TEST_F(TextureRegistrarTest, WrapperRegistersMarksAndUnregistersThroughTheEngine) {
  flutter::PluginRegistrar plugin_registrar(plugin_registrar_);
  flutter::TextureRegistrar& registrar = *plugin_registrar.texture_registrar();
  // The registrar receives pointers to these variants, so they are locals that live through all
  // the calls below. Their callbacks return null, as nothing is drawn.
  flutter::TextureVariant pixels(
      flutter::PixelBufferTexture([](size_t, size_t) { return nullptr; }));
  flutter::TextureVariant shared_handle(flutter::GpuSurfaceTexture(
      kFlutterDesktopGpuSurfaceTypeDxgiSharedHandle,
      [](size_t, size_t) { return nullptr; }));
  flutter::TextureVariant no_type(flutter::GpuSurfaceTexture(
      kFlutterDesktopGpuSurfaceTypeNone, [](size_t, size_t) { return nullptr; }));

  int64_t id = registrar.RegisterTexture(&pixels);
  ASSERT_GE(id, 0);
  EXPECT_GE(registrar.RegisterTexture(&shared_handle), 0);
  EXPECT_EQ(registrar.RegisterTexture(&no_type), -1);
  EXPECT_TRUE(registrar.MarkTextureFrameAvailable(id));

  bool done = false;
  // The callback refers to a local, so the messages have to be run before the test returns. As
  // with the C function, the id is refused immediately and completion is reported later.
  registrar.UnregisterTexture(id, [&done] { done = true; });
  EXPECT_FALSE(done);
  EXPECT_FALSE(registrar.MarkTextureFrameAvailable(id));
  RunPendingWindowMessages();
  EXPECT_TRUE(done);
}

}  // namespace
