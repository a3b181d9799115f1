// Operating-system error texts in the form the bridge shows them:
// "{system message} (os error {code})". POSIX: strerror. Windows:
// FormatMessageW without the trailing line break, with a short text of our
// own where the system has none for the code (Wine lacks many, e.g. Winsock).
#pragma once

#include <string>

namespace zandrel::platform {

// Text for an errno value (POSIX) or a Windows error code (GetLastError /
// WSAGetLastError values).
std::string os_error_text(long code);

// The system message alone, without " (os error N)".
std::string os_error_message(long code);

// Windows only: FormatMessageW's text for `code` (an error code, HRESULT or
// SECURITY_STATUS), without its trailing line break and spaces; empty when
// the system has none.
std::string system_message(long code);

}  // namespace zandrel::platform
