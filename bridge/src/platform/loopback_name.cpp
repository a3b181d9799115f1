#include <string>
#include <string_view>

#include "core/ascii.h"
#include "platform/socket.h"

namespace zandrel::platform {

bool is_loopback_name(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string name;
  for (const char c : host) name += ascii::to_lower(c);
  if (name == "localhost") return true;
  // A label of its own before ".localhost": "a.localhost", not "alocalhost",
  // ".localhost" or "a..localhost".
  constexpr std::string_view kSuffix = ".localhost";
  return name.size() > kSuffix.size() && name.ends_with(kSuffix) &&
         name[name.size() - kSuffix.size() - 1] != '.';
}

}  // namespace zandrel::platform
