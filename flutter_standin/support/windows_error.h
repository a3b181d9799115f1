// Turns a Windows error code into a line of text for a Failure: the
// system's own message (as the running system words it) and the code.
#ifndef FLUTTER_STANDIN_SUPPORT_WINDOWS_ERROR_H_
#define FLUTTER_STANDIN_SUPPORT_WINDOWS_ERROR_H_

#include <windows.h>

#include <string>

#include "result.h"

namespace standin {

// "|context|: <system text> (error <code>)"; the system text is left out
// when the system has none for |code|.
Failure WindowsError(const std::string& context, DWORD code);

// UTF-16 to UTF-8 and back; unpaired surrogates and invalid bytes become
// U+FFFD.
std::string ToUtf8(const std::wstring& text);
std::wstring ToUtf16(const std::string& text);

}  // namespace standin

#endif  // FLUTTER_STANDIN_SUPPORT_WINDOWS_ERROR_H_
