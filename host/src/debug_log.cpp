/*
 * Copies the view because OutputDebugStringA needs a terminating NUL.
 */
#include "debug_log.h"

#include <windows.h>

#include <string>

void LogDebugLine(std::string_view line) {
  const std::string text(line);
  OutputDebugStringA(text.c_str());
}
