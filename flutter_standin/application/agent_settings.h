// How the application's agent side is set up: the port of its endpoint.
#ifndef FLUTTER_STANDIN_APPLICATION_AGENT_SETTINGS_H_
#define FLUTTER_STANDIN_APPLICATION_AGENT_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "result.h"

namespace standin_app {

// The port the bridge expects by default.
constexpr uint16_t kDefaultAgentPort = 9721;

struct AgentSettings {
  // 0: any free port.
  uint16_t port = kDefaultAgentPort;
};

// The settings from the value of ZANDREL_STANDIN_AGENT_PORT (nothing: not
// set): a decimal port from 0 to 65535; 9721 when not set or empty. Fails
// on any other value.
standin::Result<AgentSettings> AgentSettingsFrom(
    const std::optional<std::wstring>& port_variable);

// The same, from this process's environment.
standin::Result<AgentSettings> AgentSettingsFromEnvironment();

}  // namespace standin_app

#endif  // FLUTTER_STANDIN_APPLICATION_AGENT_SETTINGS_H_
