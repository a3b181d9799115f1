#include "platform/env.h"

#include <windows.h>

#include <string>

#include "platform/utf16.h"

namespace zandrel::platform {

EnvValue read_env(const char* name) {
  const std::wstring wide_name = utf8_to_utf16_lossy(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // An empty value also returns 0; only the last error tells it from a
    // missing variable.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                            static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return {EnvStatus::NotSet, {}};
      return {EnvStatus::Set, {}};
    }
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);  // n is the size needed, terminator included
  }
  std::string utf8;
  if (!utf16_to_utf8(value, utf8)) return {EnvStatus::NotUnicode, {}};
  return {EnvStatus::Set, std::move(utf8)};
}

}  // namespace zandrel::platform
