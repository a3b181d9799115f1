/*
 * Holds the state the engine's C functions share, checks engine handles against its list, and
 * turns UTF-16 into UTF-8.
 */
#include "engine_state.h"

#include <algorithm>

namespace standin {

ProcessState& State() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static ProcessState* state = new ProcessState();
  return *state;
}

bool IsLiveEngine(FlutterDesktopEngineRef engine) {
  const auto& engines = State().engines;
  // Compares the pointer without following it, so a destroyed engine's handle may be asked about.
  return engine != nullptr &&
         std::find(engines.begin(), engines.end(), engine) != engines.end();
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) {
    return std::string();
  }
  int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(),
                                   static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string out(length > 0 ? length : 0, '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(),
                        static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  }
  return out;
}

}  // namespace standin
