// The test control: tests speak for the application's UI code and read
// what the engine and the plugins recorded.

#include "engine_state.h"
#include "standin/control.h"

namespace {

// The pointer leads into the stored string itself, so it is good only until that entry is changed,
// moved or destroyed. An index at or past the size gives null: with 2 entries, index 2 does.
template <typename T>
const char* EntryAt(const std::vector<T>& entries, size_t index,
                    const char* (*pick)(const T&)) {
  return index < entries.size() ? pick(entries[index]) : nullptr;
}

}  // namespace

extern "C" {

// Read again at each DPI query, so it takes effect at once; 0 hands the question back to the
// system.
void StandinSetMonitorDpi(UINT dpi) {
  standin::State().monitor_dpi = dpi;
}

bool StandinSendPlatformMessage(FlutterDesktopEngineRef engine,
                                const char* channel,
                                const uint8_t* message,
                                size_t size,
                                const uint8_t** reply,
                                size_t* reply_size) {
  // One buffer serves every call, so the bytes behind *reply last only until the next call. The
  // outputs are set to an empty reply first, which is what a caller sees on each false return.
  static std::vector<uint8_t>* last_reply = new std::vector<uint8_t>();
  last_reply->clear();
  *reply = last_reply->data();
  *reply_size = 0;
  if (!standin::IsLiveEngine(engine) || channel == nullptr) {
    return false;
  }
  standin::Delivery delivery =
      standin::DeliverMessage(engine->messenger, channel, message, size);
  // Exactly one answer counts as success. A handler that keeps its handle for later gives 0
  // responses and one that answers twice gives 2; both return false with an empty reply.
  if (!delivery.handled || delivery.responses != 1) {
    return false;
  }
  *last_reply = std::move(delivery.reply);
  *reply = last_reply->data();
  *reply_size = last_reply->size();
  return true;
}

bool StandinHasHandler(FlutterDesktopEngineRef engine, const char* channel) {
  return standin::IsLiveEngine(engine) && channel != nullptr &&
         engine->messenger->handlers.count(channel) != 0;
}

FlutterDesktopEngineRef StandinEngineOfController(
    FlutterDesktopViewControllerRef controller) {
  // Controllers are in no live list, so only null is caught here; the caller must pass one that
  // still exists.
  return controller != nullptr ? controller->engine : nullptr;
}

FlutterDesktopViewControllerRef StandinControllerOfEngine(
    FlutterDesktopEngineRef engine) {
  return standin::IsLiveEngine(engine) ? engine->controller : nullptr;
}

FlutterDesktopEngineRef StandinEngineOfView(HWND view_window) {
  for (FlutterDesktopEngine* engine : standin::State().engines) {
    // The null test on view_window matters because a view holds a null window by default, and a
    // null argument would otherwise match it.
    if (engine->controller != nullptr && view_window != nullptr &&
        engine->controller->view.window == view_window) {
      return engine;
    }
  }
  return nullptr;
}

size_t StandinEngineCount() {
  return standin::State().engines.size();
}

FlutterDesktopEngineRef StandinEngineAt(size_t index) {
  const auto& engines = standin::State().engines;
  // Positions count live engines only: once the engine at 0 is destroyed, the one at 1 answers to
  // index 0.
  return index < engines.size() ? engines[index] : nullptr;
}

size_t StandinEntrypointArgumentCount(FlutterDesktopEngineRef engine) {
  return standin::IsLiveEngine(engine) ? engine->arguments.size() : 0;
}

const char* StandinEntrypointArgument(FlutterDesktopEngineRef engine,
                                      size_t index) {
  if (!standin::IsLiveEngine(engine)) {
    return nullptr;
  }
  return EntryAt<std::string>(engine->arguments, index,
                              [](const std::string& s) { return s.c_str(); });
}

size_t StandinRegistrationCount(FlutterDesktopEngineRef engine) {
  return standin::IsLiveEngine(engine) ? engine->registrations.size() : 0;
}

const char* StandinRegistrationName(FlutterDesktopEngineRef engine,
                                    size_t index) {
  if (!standin::IsLiveEngine(engine)) {
    return nullptr;
  }
  using Entry = std::pair<std::string, std::string>;
  // The first half of each pair is the registrar's name, the second the plugin DLL, as
  // StandinRecordRegistration stores them. The same index in both queries therefore describes one
  // registration.
  return EntryAt<Entry>(engine->registrations, index,
                        [](const Entry& e) { return e.first.c_str(); });
}

const char* StandinRegistrationPlugin(FlutterDesktopEngineRef engine,
                                      size_t index) {
  if (!standin::IsLiveEngine(engine)) {
    return nullptr;
  }
  using Entry = std::pair<std::string, std::string>;
  return EntryAt<Entry>(engine->registrations, index,
                        [](const Entry& e) { return e.second.c_str(); });
}

void StandinRecordRegistration(FlutterDesktopPluginRegistrarRef registrar,
                               const char* plugin_dll) {
  if (registrar == nullptr || plugin_dll == nullptr) {
    return;
  }
  // Appends without looking for duplicates, so a plugin registered twice on one engine is counted
  // twice and a test can notice it.
  registrar->engine->registrations.emplace_back(registrar->name, plugin_dll);
}

int StandinFontReloadCount(FlutterDesktopEngineRef engine) {
  return standin::IsLiveEngine(engine) ? engine->font_reloads : 0;
}

int StandinRedrawCount(FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? controller->redraws : 0;
}

void StandinConsumeTopLevelMessage(UINT message, LRESULT result) {
  // Message and result belong together and replace the previous pair; message 0 switches the
  // consuming off.
  standin::State().consumed_message = message;
  standin::State().consumed_result = result;
}

int StandinTopLevelMessageCount(FlutterDesktopViewControllerRef controller,
                                UINT message) {
  if (controller == nullptr) {
    return 0;
  }
  // Looked up with find, since operator[] would add a zero entry for each message merely asked
  // about.
  auto found = controller->top_level_messages.find(message);
  return found != controller->top_level_messages.end() ? found->second : 0;
}

void StandinRecordSubWindow(int64_t id,
                            HWND window,
                            FlutterDesktopEngineRef engine) {
  // Assignment replaces a record already held under the same id, so an id always leads to the
  // window recorded last.
  standin::State().sub_windows[id] = {window, engine};
}

void StandinForgetSubWindow(int64_t id) {
  standin::State().sub_windows.erase(id);
}

HWND StandinSubWindow(int64_t id) {
  const auto& windows = standin::State().sub_windows;
  auto found = windows.find(id);
  return found != windows.end() ? found->second.window : nullptr;
}

FlutterDesktopEngineRef StandinSubWindowEngine(int64_t id) {
  const auto& windows = standin::State().sub_windows;
  auto found = windows.find(id);
  // Destroying an engine does not itself remove its sub-window record, so the stored pointer may
  // be stale and is checked before it is handed out.
  if (found == windows.end() || !standin::IsLiveEngine(found->second.engine)) {
    return nullptr;
  }
  return found->second.engine;
}

int StandinResyncCount() {
  return standin::State().resyncs;
}

}  // extern "C"
