/*
 * Turns a DartProject into a C engine handle plus a messenger over it, and forwards later calls to
 * that handle. A failed creation leaves both unset, which several methods check for. The handle is
 * destroyed on shutdown unless ownership was given up first.
 */
#include "flutter/flutter_engine.h"

#include <utility>
#include <vector>

#include "binary_messenger_impl.h"

namespace flutter {

FlutterEngine::FlutterEngine(const DartProject& project) {
  std::vector<const char*> arguments;
  for (const std::string& argument : project.dart_entrypoint_arguments()) {
    arguments.push_back(argument.c_str());
  }
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.aot_library_path = project.aot_library_path().c_str();
  properties.dart_entrypoint = project.dart_entrypoint().empty()
                                   ? nullptr
                                   : project.dart_entrypoint().c_str();
  // The count and the pointer array describe a local vector, which has to stay unchanged until the
  // create call below returns.
  properties.dart_entrypoint_argc = static_cast<int>(arguments.size());
  properties.dart_entrypoint_argv =
      arguments.empty() ? nullptr : arguments.data();

  engine_ = FlutterDesktopEngineCreate(&properties);
  if (engine_ == nullptr) {
    return;
  }
  messenger_ = std::make_unique<BinaryMessengerImpl>(
      FlutterDesktopEngineGetMessenger(engine_));
}

FlutterEngine::~FlutterEngine() {
  // Runs before the members are destroyed, so the messenger's handlers still exist while an owned
  // engine goes down.
  ShutDown();
}

bool FlutterEngine::Run() {
  return Run(nullptr);
}

bool FlutterEngine::Run(const char* entry_point) {
  // Only a successful run sets the flag: after a failed one another attempt is let through, after
  // a success a second call returns false.
  if (engine_ == nullptr || has_been_run_) {
    return false;
  }
  has_been_run_ = FlutterDesktopEngineRun(engine_, entry_point);
  return has_been_run_;
}

void FlutterEngine::ShutDown() {
  if (engine_ != nullptr && owns_engine_) {
    FlutterDesktopEngineDestroy(engine_);
  }
  // Cleared even when not owned, so a second ShutDown, such as the destructor's, destroys nothing.
  engine_ = nullptr;
}

void FlutterEngine::ReloadSystemFonts() {
  if (engine_ != nullptr) {
    FlutterDesktopEngineReloadSystemFonts(engine_);
  }
}

std::chrono::nanoseconds FlutterEngine::ProcessMessages() {
  return std::chrono::nanoseconds(FlutterDesktopEngineProcessMessages(engine_));
}

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  // There is one slot: a new callback replaces one still waiting. The engine gets this object's
  // address, so the object must still exist when the frame arrives.
  next_frame_callback_ = std::move(callback);
  FlutterDesktopEngineSetNextFrameCallback(
      engine_,
      [](void* user_data) {
        auto* self = static_cast<FlutterEngine*>(user_data);
        // Taken out first: the callback may ask for the next frame again.
        std::function<void()> next = std::move(self->next_frame_callback_);
        self->next_frame_callback_ = nullptr;
        next();
      },
      this);
}

std::optional<LRESULT> FlutterEngine::ProcessExternalWindowMessage(
    HWND hwnd,
    UINT message,
    WPARAM wparam,
    LPARAM lparam) {
  LRESULT result;
  if (FlutterDesktopEngineProcessExternalWindowMessage(
          engine_, hwnd, message, wparam, lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

FlutterDesktopPluginRegistrarRef FlutterEngine::GetRegistrarForPlugin(
    const std::string& plugin_name) {
  if (engine_ == nullptr) {
    return nullptr;
  }
  return FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str());
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  // The handle is kept, so Run and the other calls still work; only the duty to destroy it passes
  // to the caller.
  owns_engine_ = false;
  return engine_;
}

}  // namespace flutter
