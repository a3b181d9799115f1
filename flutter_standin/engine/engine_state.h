// The stand-in engine's objects behind the C API's handles, and the
// process-wide state that tests set and read. Everything is touched on the
// window thread only, so nothing is locked, except whether a messenger is
// available: that is asked under the messenger's lock from any thread.
#ifndef FLUTTER_STANDIN_ENGINE_ENGINE_STATE_H_
#define FLUTTER_STANDIN_ENGINE_ENGINE_STATE_H_

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flutter_windows.h"

struct FlutterDesktopMessenger {
  struct Handler {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };
  // What became of one delivered message.
  struct Pending {
    int responses = 0;
    std::vector<uint8_t> reply;
    // True while the handler runs; an answer after that has no one
    // waiting for it and is dropped.
    bool in_delivery = true;
  };

  // The engine holds one reference; late replies hold others.
  int references = 1;
  // Held by FlutterDesktopMessengerLock, and by the engine while it goes,
  // so that a locked messenger's availability does not change.
  std::mutex lock;
  // Null once the engine is gone: the messenger is then unavailable.
  FlutterDesktopEngine* engine = nullptr;
  std::map<std::string, Handler> handlers;
  // Messages delivered and not yet answered, by the id in their response
  // handle. An id is never reused, so a stale handle finds nothing.
  std::map<uintptr_t, Pending> pending;
  uintptr_t next_id = 1;
};

struct FlutterDesktopPluginRegistrar {
  FlutterDesktopEngine* engine = nullptr;
  std::string name;
  FlutterDesktopOnPluginRegistrarDestroyed on_destroyed = nullptr;
};

struct FlutterDesktopView {
  HWND window = nullptr;
};

struct FlutterDesktopTextureRegistrar {
  // Registered texture ids. Ids are never reused.
  std::set<int64_t> textures;
  int64_t next_id = 1;
};

struct FlutterDesktopEngine {
  struct WindowProcDelegate {
    FlutterDesktopWindowProcCallback callback;
    void* user_data;
  };

  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string entrypoint;
  std::vector<std::string> arguments;
  bool running = false;

  FlutterDesktopMessenger* messenger = nullptr;
  std::map<std::string, std::unique_ptr<FlutterDesktopPluginRegistrar>>
      registrars;
  std::vector<WindowProcDelegate> window_proc_delegates;
  // Registrar name and plugin DLL, in registration order.
  std::vector<std::pair<std::string, std::string>> registrations;
  int font_reloads = 0;
  FlutterDesktopTextureRegistrar texture_registrar;
  // Runs once at the next paint of the view; null when none is asked for.
  VoidCallback next_frame_callback = nullptr;
  void* next_frame_user_data = nullptr;
  // The controller that owns this engine, if any.
  FlutterDesktopViewController* controller = nullptr;
};

struct FlutterDesktopViewController {
  FlutterDesktopEngine* engine = nullptr;
  FlutterDesktopView view;
  int redraws = 0;
  std::map<UINT, int> top_level_messages;
};

namespace standin {

// Process-wide settings and records.
struct ProcessState {
  // Live engines in creation order.
  std::vector<FlutterDesktopEngine*> engines;
  // 0: ask the system.
  UINT monitor_dpi = 0;
  // 0: the top-level hook consumes nothing by itself.
  UINT consumed_message = 0;
  LRESULT consumed_result = 0;
  struct SubWindow {
    HWND window;
    FlutterDesktopEngine* engine;
  };
  std::map<int64_t, SubWindow> sub_windows;
  int resyncs = 0;
};

ProcessState& State();

// Whether |engine| is alive.
bool IsLiveEngine(FlutterDesktopEngineRef engine);

// Delivers a message to the handler of |channel|, as the application
// would, and reports what the handler answered before returning.
struct Delivery {
  bool handled = false;
  int responses = 0;
  std::vector<uint8_t> reply;
};
Delivery DeliverMessage(FlutterDesktopMessenger* messenger,
                        const std::string& channel,
                        const uint8_t* message,
                        size_t size);

// Makes the engine's messenger, and ends it: handlers and pending replies
// dropped, the engine's reference released.
FlutterDesktopMessenger* CreateMessenger(FlutterDesktopEngine* engine);
void EndMessenger(FlutterDesktopMessenger* messenger);

// The child window that shows a view; parked under a hidden window of the
// engine's until the host makes it its content. Null on failure.
HWND CreateViewWindow(int width, int height);

// Runs the next-frame callback of the engine whose view |view_window| is,
// once its view has painted a frame.
void OnViewPainted(HWND view_window);

// Runs |task| later on the window thread, from its message loop. Runs it
// at once if it cannot be posted (no window can be made).
void PostToWindowThread(std::function<void()> task);

// UTF-16 to UTF-8, for messages on standard error.
std::string Narrow(const std::wstring& text);

}  // namespace standin

#endif  // FLUTTER_STANDIN_ENGINE_ENGINE_STATE_H_
