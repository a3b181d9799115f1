// The host's diagnostics: single "[C++] " lines for a debugger's output
// window. They go to OutputDebugStringA only, never to a console.
#ifndef ZANDREL_HOST_DEBUG_LOG_H_
#define ZANDREL_HOST_DEBUG_LOG_H_

#include <string_view>

// Writes `line` as one debugger output string, without a line end. A line
// that holds a NUL is cut there (OutputDebugStringA takes a C string).
void LogDebugLine(std::string_view line);

#endif  // ZANDREL_HOST_DEBUG_LOG_H_
