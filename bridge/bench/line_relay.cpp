// The cost of carrying a line through two pipes and nothing else: copies
// standard input to standard output as it arrives, in 64 KiB reads, with no
// buffering in between. The bridge's benchmark times a line through it beside
// the bridge, whose line crosses the same two pipes.
#include <cstdio>

#include "relay_io.h"

int main() {
  relay_io::binary_stdio();
  static char buffer[64 * 1024];
  for (;;) {
    const long n = relay_io::read_in(buffer, sizeof buffer);
    if (n <= 0) return 0;
    for (long done = 0; done < n;) {
      const long w = relay_io::write_out(buffer + done, n - done);
      if (w <= 0) return 1;
      done += w;
    }
  }
}
