// Control of the stand-in engine for tests: they act as the application's
// UI code (send it channel messages and read the replies), choose what the
// system reports, and read what the engine and the plugins recorded.
// Exported by flutter_windows.dll; every call belongs on the window thread.
#ifndef FLUTTER_STANDIN_STANDIN_CONTROL_H_
#define FLUTTER_STANDIN_STANDIN_CONTROL_H_

#include <windows.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "flutter_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

// From now on FlutterDesktopGetDpiForMonitor returns |dpi| for every
// monitor; 0 asks the system again.
FLUTTER_EXPORT void StandinSetMonitorDpi(UINT dpi);

// Delivers |message| to the handler set for |channel| on |engine|'s
// messenger, synchronously, as the application would. Returns true when
// the handler answered exactly once before returning; the answer is then
// in |reply| / |reply_size| (size 0 = not implemented), valid until the
// next call. Returns false when no handler is set, when the engine is
// unknown, or when the handler answered not at all or more than once.
FLUTTER_EXPORT bool StandinSendPlatformMessage(FlutterDesktopEngineRef engine,
                                               const char* channel,
                                               const uint8_t* message,
                                               size_t size,
                                               const uint8_t** reply,
                                               size_t* reply_size);

// Whether a handler is set for |channel| on |engine|.
FLUTTER_EXPORT bool StandinHasHandler(FlutterDesktopEngineRef engine,
                                      const char* channel);

// The engine owned by |controller|.
FLUTTER_EXPORT FlutterDesktopEngineRef
StandinEngineOfController(FlutterDesktopViewControllerRef controller);

// The controller that owns |engine|; null for an engine without a view.
FLUTTER_EXPORT FlutterDesktopViewControllerRef
StandinControllerOfEngine(FlutterDesktopEngineRef engine);

// The engine whose view is |view_window| (the child window); null if none.
FLUTTER_EXPORT FlutterDesktopEngineRef StandinEngineOfView(HWND view_window);

// Live engines in creation order: the main window's first, then those of
// sub-windows. StandinEngineAt returns null past the end.
FLUTTER_EXPORT size_t StandinEngineCount();
FLUTTER_EXPORT FlutterDesktopEngineRef StandinEngineAt(size_t index);

// The entry-point arguments |engine| was made with.
FLUTTER_EXPORT size_t StandinEntrypointArgumentCount(
    FlutterDesktopEngineRef engine);
FLUTTER_EXPORT const char* StandinEntrypointArgument(
    FlutterDesktopEngineRef engine,
    size_t index);

// Plugin registrations on |engine|, in order: the registrar name the plugin
// was registered under, and the DLL whose register function recorded it.
// Null past the end.
FLUTTER_EXPORT size_t StandinRegistrationCount(FlutterDesktopEngineRef engine);
FLUTTER_EXPORT const char* StandinRegistrationName(
    FlutterDesktopEngineRef engine,
    size_t index);
FLUTTER_EXPORT const char* StandinRegistrationPlugin(
    FlutterDesktopEngineRef engine,
    size_t index);

// Called by a plugin's register function: records that |plugin_dll| was
// registered through |registrar|.
FLUTTER_EXPORT void StandinRecordRegistration(
    FlutterDesktopPluginRegistrarRef registrar,
    const char* plugin_dll);

// How often |engine| reloaded the system fonts and |controller| was asked
// to redraw.
FLUTTER_EXPORT int StandinFontReloadCount(FlutterDesktopEngineRef engine);
FLUTTER_EXPORT int StandinRedrawCount(
    FlutterDesktopViewControllerRef controller);

// From now on the top-level hook of every controller consumes |message|
// with |result|; message 0 consumes none.
FLUTTER_EXPORT void StandinConsumeTopLevelMessage(UINT message,
                                                  LRESULT result);

// How many times the top-level hook of |controller| was offered |message|.
FLUTTER_EXPORT int StandinTopLevelMessageCount(
    FlutterDesktopViewControllerRef controller,
    UINT message);

// Sub-windows made by the multi-window plugin, by the id its
// "createWindow" answered: the top-level window and its engine, null when
// unknown or closed. StandinRecordSubWindow is the plugin's side.
FLUTTER_EXPORT void StandinRecordSubWindow(int64_t id,
                                           HWND window,
                                           FlutterDesktopEngineRef engine);
FLUTTER_EXPORT void StandinForgetSubWindow(int64_t id);
FLUTTER_EXPORT HWND StandinSubWindow(int64_t id);
FLUTTER_EXPORT FlutterDesktopEngineRef StandinSubWindowEngine(int64_t id);

// How many times FlutterDesktopResyncOutputStreams ran.
FLUTTER_EXPORT int StandinResyncCount();

// Whole-program runs, from another process: WM_COPYDATA sent to a view
// window (the child of the program's main window) with dwData
// kStandinCopyDataCall and the UTF-8 text "channel method" makes the
// application send that call, with null arguments, to the view's engine.
// SendMessage returns the answer below, or 0 when the data is no call.
#define kStandinCopyDataCall ((ULONG_PTR)0x5a4e4331)
typedef enum StandinCallAnswer {
  kStandinSuccess = 1,
  kStandinError = 2,
  kStandinNotImplemented = 3,
  // No handler, or not exactly one answer.
  kStandinNoAnswer = 4,
  kStandinUndecodable = 5
} StandinCallAnswer;

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_STANDIN_CONTROL_H_
