// A console of its own for the host when it runs under a debugger without
// one, so that what the program and the engine write to standard output and
// error can be read there.
#ifndef ZANDREL_HOST_DEBUG_CONSOLE_H_
#define ZANDREL_HOST_DEBUG_CONSOLE_H_

// Allocates a console and points standard output and error, the C++
// streams and the engine's streams at it. Does nothing when no console can
// be allocated (for example because the process has one already); a stream
// that cannot be reopened falls back to a copy of standard output's
// descriptor. Reports nothing.
void OpenDebugConsole();

#endif  // ZANDREL_HOST_DEBUG_CONSOLE_H_
