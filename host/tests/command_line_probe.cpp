// Prints what ReadCommandLineArguments makes of this process's command
// line: one line per argument, its UTF-8 bytes in hexadecimal ("-" for an
// empty argument). Started by command_line_test with the command lines of
// its table.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "command_line.h"

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  for (const std::string& argument : ReadCommandLineArguments()) {
    if (argument.empty()) (void)std::fputs("-", stdout);
    for (unsigned char byte : argument) std::printf("%02x", byte);
    (void)std::fputs("\n", stdout);
  }
  return 0;
}
