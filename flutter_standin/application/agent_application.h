// The stand-in application's agent side, as the real UI code runs it inside
// the engine: at start it takes the agent API token from secure storage
// (through the secure-storage plugin's channel, making and storing a new
// one when there is none), serves the agent endpoint on the loopback
// address, and lets the main window's view show the notes, repainting when
// an agent adds one. It ends when the view is destroyed (the engine's
// shutdown), or on StopAgentApplication.
//
// Lives in flutter_windows.dll. Every call belongs on the engine's window
// thread.
#ifndef FLUTTER_STANDIN_APPLICATION_AGENT_APPLICATION_H_
#define FLUTTER_STANDIN_APPLICATION_AGENT_APPLICATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "agent_settings.h"
#include "flutter_windows.h"
#include "result.h"

namespace standin_app {

// The channel of the secure-storage plugin.
constexpr char kSecureStorageChannel[] = "flutter_secure_storage";

// Starts the agent side on |engine|, which must have a view and the
// secure-storage plugin registered. Returns the port it listens on. Fails,
// with nothing left running, when secure storage does not answer with a
// token or cannot store a new one, when the endpoint cannot listen, or when
// it already runs on |engine|.
standin::Result<uint16_t> StartAgentApplication(FlutterDesktopEngineRef engine,
                                                const AgentSettings& settings);

// Stops the endpoint (waiting for its threads) and gives the view back its
// placeholder. Nothing happens when it does not run on |engine|.
void StopAgentApplication(FlutterDesktopEngineRef engine);

}  // namespace standin_app

#endif  // FLUTTER_STANDIN_APPLICATION_AGENT_APPLICATION_H_
