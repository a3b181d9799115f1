// The stand-in application's agent side, for tests and the engine's start-up
// (see application/agent_application.h): start and stop it on an engine,
// and read what its view painted last. Exported by flutter_windows.dll;
// every call belongs on the window thread.
#ifndef FLUTTER_STANDIN_STANDIN_AGENT_APPLICATION_H_
#define FLUTTER_STANDIN_STANDIN_AGENT_APPLICATION_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "flutter_windows.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the agent side on |engine| listening on 127.0.0.1:|port| (0: any
// free port). On success returns true and the port in |bound_port|; on
// failure false and the reason in |error| (valid until the next call).
FLUTTER_EXPORT bool StandinStartAgentApplication(FlutterDesktopEngineRef engine,
                                                 uint16_t port,
                                                 uint16_t* bound_port,
                                                 const char** error);

FLUTTER_EXPORT void StandinStopAgentApplication(FlutterDesktopEngineRef engine);

// The lines the view painted last (its heading, then one per note title);
// null past the end or when the agent side does not run on |engine|.
FLUTTER_EXPORT size_t StandinAgentPaintedLineCount(
    FlutterDesktopEngineRef engine);
FLUTTER_EXPORT const char* StandinAgentPaintedLine(
    FlutterDesktopEngineRef engine,
    size_t index);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // FLUTTER_STANDIN_STANDIN_AGENT_APPLICATION_H_
