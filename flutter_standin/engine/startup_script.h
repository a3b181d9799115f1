// Whole-program runs: the stand-in application's start-up, as set in the
// environment, since no test code runs inside the program there.
//   ZANDREL_STANDIN_STARTUP  what the application does once the message
//     loop runs, entries separated by ';':
//       "channel method"  a call on the main window's engine, with null
//         arguments (for example "window_manager show");
//       "open-sub-window"  opens a sub-window through the multi-window
//         plugin, puts it beside the main window (to its right, top edges
//         aligned) and shows it;
//       "sub-window channel method"  a call on the engine of the sub-window
//         opened last, with null arguments.
//   ZANDREL_STANDIN_REPORT   a file the engine appends lines to: one per
//     started engine with its entry-point arguments, one per scripted call
//     with its answer.
#ifndef FLUTTER_STANDIN_ENGINE_STARTUP_SCRIPT_H_
#define FLUTTER_STANDIN_ENGINE_STARTUP_SCRIPT_H_

#include <windows.h>

#include <string>

#include "engine_state.h"

namespace standin {

// The window message that runs the script, posted to the view.
constexpr UINT kRunStartupScript = WM_APP + 0x51;

// Reports the start and, for the first engine with a view in the process,
// posts the script run to |view|.
void OnEngineStartedWithView(FlutterDesktopEngine* engine, HWND view);

// Runs the script on the engine of |view| (the main window's); posted by
// the above.
void RunStartupScript(HWND view);

}  // namespace standin

#endif  // FLUTTER_STANDIN_ENGINE_STARTUP_SCRIPT_H_
