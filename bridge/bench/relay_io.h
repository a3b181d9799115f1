// Raw standard input and output for the line relay: file descriptors 0 and 1
// with no translation (binary mode on Windows, where text mode would turn a
// line feed into CR LF).
#pragma once

#if defined(_WIN32)
#include "relay_io_win.h"
#else
#include "relay_io_posix.h"
#endif
