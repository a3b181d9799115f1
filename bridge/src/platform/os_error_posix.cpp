#include "platform/os_error.h"

#include <cstring>
#include <string>

namespace zandrel::platform {
namespace {

// glibc offers the GNU strerror_r (returns the text) or the XSI one (fills
// the buffer); these overloads accept whichever the headers declare.
[[maybe_unused]] const char* pick(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* pick(int xsi_result, const char* buffer) {
  return xsi_result == 0 ? buffer : nullptr;
}

}  // namespace

std::string os_error_message(long code) {
  char buffer[256] = {};
  const char* text = pick(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(code);
  return text;
}

std::string os_error_text(long code) {
  return os_error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace zandrel::platform
