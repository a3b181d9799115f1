// The engine's C API on Windows: engines made from an application bundle,
// view controllers that give an engine a child window to draw into, and a
// few process-wide helpers. Every call is made on the window thread.
#ifndef FLUTTER_STANDIN_FLUTTER_WINDOWS_H_
#define FLUTTER_STANDIN_FLUTTER_WINDOWS_H_

#include <windows.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "flutter_export.h"
#include "flutter_messenger.h"
#include "flutter_plugin_registrar.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlutterDesktopViewController* FlutterDesktopViewControllerRef;
typedef struct FlutterDesktopEngine* FlutterDesktopEngineRef;

// Identifies a view within its engine.
typedef int64_t FlutterDesktopViewId;

typedef void (*VoidCallback)(void* user_data);

// What an engine is made from. Relative paths are resolved against the
// folder of the running executable.
typedef struct {
  // The application's assets folder ("flutter_assets").
  const wchar_t* assets_path;
  // The ICU data file ("icudtl.dat").
  const wchar_t* icu_data_path;
  // The compiled application ("app.so"); may be null.
  const wchar_t* aot_library_path;
  // Name of the application's entry point; null for the default "main".
  const char* dart_entrypoint;
  // Arguments handed to the entry point.
  int dart_entrypoint_argc;
  const char** dart_entrypoint_argv;
} FlutterDesktopEngineProperties;

// Makes an engine that is not running yet. Returns null on failure.
FLUTTER_EXPORT FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* engine_properties);

// Destroys an engine that no view controller owns. Returns false on failure.
FLUTTER_EXPORT bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine);

// Starts the application; |entry_point| null means the properties' one.
// Returns false when the bundle cannot be loaded (the assets folder or the
// ICU data is missing).
FLUTTER_EXPORT bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine,
                                            const char* entry_point);

FLUTTER_EXPORT void FlutterDesktopEngineReloadSystemFonts(
    FlutterDesktopEngineRef engine);

// Runs the engine's pending work; returns the nanoseconds until its next
// scheduled work, the largest value when none is scheduled. The stand-in
// does all its work in window messages, so it never has any here.
FLUTTER_EXPORT uint64_t
FlutterDesktopEngineProcessMessages(FlutterDesktopEngineRef engine);

// |callback| runs once, on the window thread, when the engine has drawn
// its next frame (for the stand-in: painted its view), and is then
// forgotten. A later call replaces a callback that has not run yet.
// REQUIRES: |engine| lives.
FLUTTER_EXPORT void FlutterDesktopEngineSetNextFrameCallback(
    FlutterDesktopEngineRef engine,
    VoidCallback callback,
    void* user_data);

// Offers the engine a message of a top-level window that it does not own
// (one a plugin made). Returns true, with |result| set, when the engine
// consumed it. The stand-in tracks no such windows and consumes none.
// REQUIRES: |engine| lives.
FLUTTER_EXPORT bool FlutterDesktopEngineProcessExternalWindowMessage(
    FlutterDesktopEngineRef engine,
    HWND hwnd,
    UINT message,
    WPARAM wparam,
    LPARAM lparam,
    LRESULT* result);

// The registrar for |plugin_name| on this engine; the same name gives the
// same registrar.
FLUTTER_EXPORT FlutterDesktopPluginRegistrarRef
FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine,
                                       const char* plugin_name);

FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine);

// Takes |engine| over (also on failure, when it is destroyed), starts it
// if needed and gives it a child window of the given size in physical
// pixels. Returns null when the engine cannot start.
FLUTTER_EXPORT FlutterDesktopViewControllerRef
FlutterDesktopViewControllerCreate(int width,
                                   int height,
                                   FlutterDesktopEngineRef engine);

// Destroys the view and the engine it owns, with every channel handler.
FLUTTER_EXPORT void FlutterDesktopViewControllerDestroy(
    FlutterDesktopViewControllerRef controller);

FLUTTER_EXPORT FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller);

FLUTTER_EXPORT FlutterDesktopViewRef
FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller);

// The id of the controller's view: 0, the id of an engine's implicit view,
// which is the one view a controller made here has.
FLUTTER_EXPORT FlutterDesktopViewId
FlutterDesktopViewControllerGetViewId(FlutterDesktopViewControllerRef controller);

// Schedules a new frame of the view.
FLUTTER_EXPORT void FlutterDesktopViewControllerForceRedraw(
    FlutterDesktopViewControllerRef controller);

// Offers a message of the top-level window to the engine and its plugins.
// Returns true and sets |result| when one of them consumed it.
FLUTTER_EXPORT bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller,
    HWND hwnd,
    UINT message,
    WPARAM wparam,
    LPARAM lparam,
    LRESULT* result);

// The view's own child window.
FLUTTER_EXPORT HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view);

// The DPI of |monitor|; 96 means a scale of 100 %.
FLUTTER_EXPORT UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor);

// The DPI of the monitor that holds most of |hwnd|.
FLUTTER_EXPORT UINT FlutterDesktopGetDpiForHWND(HWND hwnd);

// Makes the engine write to the process's standard output and error again
// after they were reopened (for instance on a new console).
FLUTTER_EXPORT void FlutterDesktopResyncOutputStreams();

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_FLUTTER_WINDOWS_H_
