// Bare blocking TCP calls for the fresh-connection floor program, one file
// per system: BSD sockets, or Winsock.
#pragma once

#if defined(_WIN32)
#include "post_socket_win.h"
#else
#include "post_socket_posix.h"
#endif
