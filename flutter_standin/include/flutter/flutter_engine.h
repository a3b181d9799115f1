// An engine running the application of a DartProject, with its messenger
// and its plugin registrars.
#ifndef FLUTTER_STANDIN_FLUTTER_FLUTTER_ENGINE_H_
#define FLUTTER_STANDIN_FLUTTER_FLUTTER_ENGINE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "binary_messenger.h"
#include "dart_project.h"
#include "flutter_windows.h"
#include "plugin_registry.h"

namespace flutter {

class FlutterEngine : public PluginRegistry {
 public:
  // Makes the engine without starting it; a failure leaves it empty, and
  // every operation then does nothing or returns null/false.
  explicit FlutterEngine(const DartProject& project);

  // Destroys the engine unless a view controller has taken it over.
  ~FlutterEngine() override;

  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  // Starts the application without a view. Returns false when the bundle
  // cannot be loaded.
  bool Run();
  bool Run(const char* entry_point);

  // Destroys the engine now.
  void ShutDown();

  void ReloadSystemFonts();

  // Runs the engine's pending work; the time until its next scheduled
  // work.
  std::chrono::nanoseconds ProcessMessages();

  // |callback| runs once, when the engine has drawn its next frame.
  void SetNextFrameCallback(std::function<void()> callback);

  // Offers the engine a message of a top-level window it does not own; a
  // value when the engine consumed it.
  std::optional<LRESULT> ProcessExternalWindowMessage(HWND hwnd,
                                                      UINT message,
                                                      WPARAM wparam,
                                                      LPARAM lparam);

  FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(
      const std::string& plugin_name) override;

  // Null when the engine is empty.
  BinaryMessenger* messenger() { return messenger_.get(); }

 private:
  friend class FlutterViewController;

  // Hands the engine to a view controller, which destroys it from now on.
  FlutterDesktopEngineRef RelinquishEngine();

  FlutterDesktopEngineRef engine_ = nullptr;
  bool owns_engine_ = true;
  bool has_been_run_ = false;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::function<void()> next_frame_callback_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_FLUTTER_ENGINE_H_
