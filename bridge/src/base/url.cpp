#include "base/url.h"

namespace zandrel {

std::optional<Url> parse_url(std::string_view, const Url*) { return std::nullopt; }
std::string strip_url_password(std::string_view text) { return std::string(text); }

}  // namespace zandrel
