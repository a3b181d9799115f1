// The stand-in engine's objects behind the C API's handles, and the
// process-wide state that tests set and read. Everything is touched on the
// window thread only, so nothing is locked.
#ifndef FLUTTER_STANDIN_ENGINE_ENGINE_STATE_H_
#define FLUTTER_STANDIN_ENGINE_ENGINE_STATE_H_

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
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
  // Null once the engine is gone: the messenger then drops everything.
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

// UTF-16 to UTF-8, for messages on standard error.
std::string Narrow(const std::wstring& text);

}  // namespace standin

#endif  // FLUTTER_STANDIN_ENGINE_ENGINE_STATE_H_
