/*
 * Turns an environment variable into the endpoint's port, keeping the parsing apart from the
 * reading so that it works on a plain value.
 */
#include "agent_settings.h"

#include <windows.h>

namespace standin_app {

standin::Result<AgentSettings> AgentSettingsFrom(
    const std::optional<std::wstring>& port_variable) {
  AgentSettings settings;
  if (!port_variable || port_variable->empty()) return settings;
  const standin::Failure bad{"ZANDREL_STANDIN_AGENT_PORT is not a port number"};
  // Five digits at most keep the sum far from overflow; 65536 to 99999 get through here and fail
  // the range check below.
  if (port_variable->size() > 5) return bad;
  unsigned long port = 0;
  for (wchar_t c : *port_variable) {
    if (c < L'0' || c > L'9') return bad;
    port = port * 10 + (c - L'0');
  }
  if (port > 65535) return bad;
  settings.port = static_cast<uint16_t>(port);
  return settings;
}

standin::Result<AgentSettings> AgentSettingsFromEnvironment() {
  const wchar_t* name = L"ZANDREL_STANDIN_AGENT_PORT";
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return AgentSettingsFrom(GetLastError() == ERROR_ENVVAR_NOT_FOUND
                                 ? std::nullopt
                                 : std::optional<std::wstring>(L""));
  }
  // The first call counts the terminating null and the second does not: "9721" gives 5, then 4.
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(size);
  return AgentSettingsFrom(value);
}

}  // namespace standin_app
