// Engines: made from the application bundle's paths and entry-point
// arguments, started only when the bundle is there, with plugin registrars
// by name.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "engine_state.h"

namespace {

// A relative bundle path is taken beside the running executable, so the
// program finds its "data" folder whatever the working folder is.
std::wstring BesideExecutable(const std::wstring& path) {
  // Drive paths such as C:\app\data are caught by the colon in second place, and \\server\share or
  // /data by the first character. A plain "data" is relative.
  bool absolute = (path.size() >= 2 && path[1] == L':') ||
                  (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
  if (absolute) {
    return path;
  }
  wchar_t module_path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, module_path, MAX_PATH);
  std::wstring folder(module_path, length);
  size_t slash = folder.find_last_of(L"\\/");
  // Cuts the file name off: C:\app\run.exe leaves C:\app, and "data" then becomes C:\app\data.
  folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
  return folder + L"\\" + path;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
  // test a missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

extern "C" {

FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* properties) {
  // Only the assets and ICU paths are required, and only as non-null pointers; whether they exist
  // on disk is not looked at until FlutterDesktopEngineRun.
  if (properties == nullptr || properties->assets_path == nullptr ||
      properties->icu_data_path == nullptr) {
    return nullptr;
  }
  auto* engine = new FlutterDesktopEngine();
  engine->assets_path = BesideExecutable(properties->assets_path);
  engine->icu_data_path = BesideExecutable(properties->icu_data_path);
  if (properties->aot_library_path != nullptr) {
    engine->aot_library_path = BesideExecutable(properties->aot_library_path);
  }
  if (properties->dart_entrypoint != nullptr) {
    engine->entrypoint = properties->dart_entrypoint;
  }
  for (int i = 0; i < properties->dart_entrypoint_argc; ++i) {
    // Copied into strings the engine owns, so the caller's argument array need not outlive this
    // call.
    engine->arguments.emplace_back(properties->dart_entrypoint_argv[i]);
  }
  engine->messenger = standin::CreateMessenger(engine);
  // From here on IsLiveEngine accepts the handle, so the engine joins the list only when its
  // messenger is in place.
  standin::State().engines.push_back(engine);
  return engine;
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  // Also makes a second destroy of the same handle return false, because the first one took it off
  // the list.
  if (!standin::IsLiveEngine(engine)) {
    return false;
  }
  auto& engines = standin::State().engines;
  // Taken off the list before the plugins are told, so calls they make that check IsLiveEngine
  // already treat the engine as gone, while its memory is still there.
  engines.erase(std::find(engines.begin(), engines.end(), engine));
  for (auto& [name, registrar] : engine->registrars) {
    if (registrar->on_destroyed != nullptr) {
      // Runs while the messenger is still available and the registrar still exists, so a plugin
      // can use both to clean up.
      registrar->on_destroyed(registrar.get());
    }
  }
  // Must come before the delete: it clears the messenger's engine pointer under the messenger's
  // lock, so a thread holding that lock never sees the engine freed under it. Holders of other
  // references keep the messenger itself.
  standin::EndMessenger(engine->messenger);
  delete engine;
  return true;
}

bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine,
                             const char* entry_point) {
  // A running engine cannot be started twice. The failures below leave running false, so a later
  // call may try again.
  if (engine == nullptr || engine->running) {
    return false;
  }
  // Like the real engine, the stand-in refuses to start without the
  // application's assets and ICU data.
  if (!IsFolder(engine->assets_path)) {
    std::cerr << "The application's assets folder is missing: "
              << standin::Narrow(engine->assets_path) << std::endl;
    return false;
  }
  if (!IsFile(engine->icu_data_path)) {
    std::cerr << "The ICU data file is missing: "
              << standin::Narrow(engine->icu_data_path) << std::endl;
    return false;
  }
  // A name given here overrides the one from the creation properties; null keeps that one.
  if (entry_point != nullptr) {
    engine->entrypoint = entry_point;
  }
  engine->running = true;
  return true;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  // The engine would reach freed memory here; the stand-in stops at once.
  if (!standin::IsLiveEngine(engine)) {
    std::cerr << "Font reload on an engine that does not exist" << std::endl;
    std::abort();
  }
  ++engine->font_reloads;
}

uint64_t FlutterDesktopEngineProcessMessages(FlutterDesktopEngineRef engine) {
  (void)engine;
  // Nothing is ever scheduled outside the window thread's messages.
  return std::numeric_limits<uint64_t>::max();
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                              VoidCallback callback,
                                              void* user_data) {
  // There is a single slot, so a second request before the next paint replaces the first.
  engine->next_frame_callback = callback;
  engine->next_frame_user_data = user_data;
}

bool FlutterDesktopEngineProcessExternalWindowMessage(
    FlutterDesktopEngineRef engine,
    HWND hwnd,
    UINT message,
    WPARAM wparam,
    LPARAM lparam,
    LRESULT* result) {
  // The engine watches other top-level windows only to follow the
  // application's lifecycle, which the stand-in does not report; like the
  // engine, it consumes none of their messages.
  (void)engine;
  (void)hwnd;
  (void)message;
  (void)wparam;
  (void)lparam;
  (void)result;
  return false;
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(
    FlutterDesktopEngineRef engine,
    const char* plugin_name) {
  if (engine == nullptr || plugin_name == nullptr) {
    return nullptr;
  }
  // operator[] makes an empty slot for a new name, filled just below. Asking again by the same
  // name returns the same registrar, which the engine owns until it is destroyed.
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) {
    registrar = std::make_unique<FlutterDesktopPluginRegistrar>();
    registrar->engine = engine;
    registrar->name = plugin_name;
  }
  return registrar.get();
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(
    FlutterDesktopEngineRef engine) {
  return engine != nullptr ? engine->messenger : nullptr;
}

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  return registrar->engine->messenger;
}

FlutterDesktopTextureRegistrarRef FlutterDesktopRegistrarGetTextureRegistrar(
    FlutterDesktopPluginRegistrarRef registrar) {
  // Points at a member of the engine, so the handle ends with the engine and must not be released
  // by the caller.
  return &registrar->engine->texture_registrar;
}

void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopOnPluginRegistrarDestroyed callback) {
  // Holds one handler per registrar: a later call replaces it, and null removes it.
  registrar->on_destroyed = callback;
}

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetView(
    FlutterDesktopPluginRegistrarRef registrar) {
  FlutterDesktopViewController* controller = registrar->engine->controller;
  // Null as long as no controller owns the engine, so a plugin must be ready to have no view.
  return controller != nullptr ? &controller->view : nullptr;
}

void FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopWindowProcCallback delegate,
    void* user_data) {
  // Stored on the engine rather than the registrar, with no check for duplicates.
  registrar->engine->window_proc_delegates.push_back({delegate, user_data});
}

void FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopWindowProcCallback delegate) {
  auto& delegates = registrar->engine->window_proc_delegates;
  // Matches on the callback alone: one function registered with two different user_data values
  // loses both entries.
  delegates.erase(
      std::remove_if(delegates.begin(), delegates.end(),
                     [delegate](const FlutterDesktopEngine::WindowProcDelegate&
                                    entry) { return entry.callback == delegate; }),
      delegates.end());
}

}  // extern "C"
