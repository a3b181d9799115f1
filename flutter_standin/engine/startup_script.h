// Whole-program runs: the stand-in application, since no test code runs
// inside the program there.
//   The application file (the bundle's "app.so"): what the application
//     does once the message loop runs, one entry per line ('#' starts a
//     comment line). The shipped application shows its main window
//     ("window_manager show") and serves its agent API ("agent-api").
//     Entries:
//       "channel method"  a call on the main window's engine, with null
//         arguments (for example "window_manager show");
//       "open-sub-window"  opens a sub-window through the multi-window
//         plugin, puts it beside the main window (to its right, top edges
//         aligned) and shows it;
//       "sub-window channel method"  a call on the engine of the sub-window
//         opened last, with null arguments;
//       "agent-api"  starts the application's agent side on the main
//         window's engine, its port from ZANDREL_STANDIN_AGENT_PORT.
//   ZANDREL_STANDIN_STARTUP  when set, replaces the application file's
//     entries: the same entries separated by ';' (empty: none).
//   ZANDREL_STANDIN_REPORT   a file the engine appends lines to: one per
//     engine given a view with its entry-point arguments, one per call
//     with its answer, "agent-api <port> process <id>" (or "agent-api
//     failed: <reason>"), "painted [line]..." when the agent side's view
//     paints other lines than before, and "ready" once the start-up calls
//     are done.
//   WM_COPYDATA to a view window (kStandinCopyDataCall, standin/control.h):
//     a call another process (a test) asks the application to make.
#ifndef FLUTTER_STANDIN_ENGINE_STARTUP_SCRIPT_H_
#define FLUTTER_STANDIN_ENGINE_STARTUP_SCRIPT_H_

#include <windows.h>

#include <string>

#include "engine_state.h"

namespace standin {

// The window message that runs the start-up calls, posted to the view.
constexpr UINT kRunStartupScript = WM_APP + 0x51;

// Reports the start and, for the first engine with a view in the process,
// posts the start-up run to |view|.
void OnEngineStartedWithView(FlutterDesktopEngine* engine, HWND view);

// Runs the start-up entries on the engine of |view|; posted by the above.
void RunStartupScript(HWND view);

// Runs the entry that WM_COPYDATA |data| on |view| carries and returns the
// StandinCallAnswer (standin/control.h), or 0 when |data| is no entry or
// |view| has no engine.
LRESULT RunCopyDataCall(HWND view, const COPYDATASTRUCT* data);

}  // namespace standin

#endif  // FLUTTER_STANDIN_ENGINE_STARTUP_SCRIPT_H_
