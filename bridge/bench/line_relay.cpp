// The cost of carrying a line through two pipes and nothing else: reads
// standard input in 64 KiB reads and writes each line back once all of it
// has come, as a bridge must (a message is answered only when its whole line
// has been read). The bridge's benchmark times a line through it beside the
// bridge, whose line crosses the same two pipes.
#include <cstring>
#include <string>

#include "relay_io.h"

namespace {

bool write_all(const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const long w = relay_io::write_out(data + done, static_cast<unsigned long>(size - done));
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main() {
  relay_io::binary_stdio();
  static char buffer[64 * 1024];
  std::string line;
  for (;;) {
    const long n = relay_io::read_in(buffer, sizeof buffer);
    if (n <= 0) return line.empty() || write_all(line.data(), line.size()) ? 0 : 1;
    const char* rest = buffer;
    const char* end = buffer + n;
    while (const void* lf = std::memchr(rest, '\n', static_cast<size_t>(end - rest))) {
      const char* after = static_cast<const char*>(lf) + 1;
      line.append(rest, after);
      if (!write_all(line.data(), line.size())) return 1;
      line.clear();
      rest = after;
    }
    line.append(rest, end);
  }
}
