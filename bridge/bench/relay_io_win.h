#pragma once

#include <fcntl.h>
#include <io.h>

namespace relay_io {
// Must run before the first read or write, since bytes already translated in text mode cannot be
// recovered.
inline void binary_stdio() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}
inline long read_in(char* buffer, unsigned long size) { return _read(0, buffer, static_cast<unsigned>(size)); }
inline long write_out(const char* data, unsigned long size) { return _write(1, data, static_cast<unsigned>(size)); }
}  // namespace relay_io
