/*
 * Passes reads and writes straight to the descriptors, so counts may be short and -1 means
 * failure.
 */
#pragma once

#include <unistd.h>

namespace relay_io {
inline void binary_stdio() {}
inline long read_in(char* buffer, unsigned long size) { return static_cast<long>(::read(0, buffer, size)); }
inline long write_out(const char* data, unsigned long size) { return static_cast<long>(::write(1, data, size)); }
}  // namespace relay_io
