// Standard Base64 (RFC 4648, with padding), for Basic credentials.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

std::string base64_encode(std::string_view bytes);

}  // namespace zandrel
