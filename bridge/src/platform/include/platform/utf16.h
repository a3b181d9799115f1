// UTF-16 <-> UTF-8 conversion for the Windows platform files (environment,
// console, system texts). Windows only.
#pragma once

#include <string>
#include <string_view>

namespace zandrel::platform {

// Converts `in` to UTF-8 into `out`. Returns false, leaving `out`
// unspecified, when `in` holds an unpaired surrogate.
bool utf16_to_utf8(std::wstring_view in, std::string& out);

// Converts `in` to UTF-8, each unpaired surrogate becoming U+FFFD.
std::string utf16_to_utf8_lossy(std::wstring_view in);

// Converts UTF-8 to UTF-16. Returns false when `in` is not valid UTF-8.
bool utf8_to_utf16(std::string_view in, std::wstring& out);

// Converts UTF-8 to UTF-16, each invalid sequence becoming U+FFFD.
std::wstring utf8_to_utf16_lossy(std::string_view in);

}  // namespace zandrel::platform
