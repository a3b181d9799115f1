#include "platform/os_error.h"

#include <windows.h>
#include <winsock2.h>

#include <string>

#include "platform/utf16.h"
#include "win_owned.h"

namespace zandrel::platform {
namespace {

// Short texts for codes the bridge meets on its network path, for systems
// (Wine among them) whose message table has none for them.
const char* fallback_text(long code) {
  switch (code) {
    case WSAEINTR: return "interrupted function call";
    case WSAEACCES: return "permission denied";
    case WSAEINVAL: return "invalid argument";
    case WSAEWOULDBLOCK: return "resource temporarily unavailable";
    case WSAEINPROGRESS: return "operation now in progress";
    case WSAEADDRINUSE: return "address already in use";
    case WSAEADDRNOTAVAIL: return "cannot assign requested address";
    case WSAENETDOWN: return "network is down";
    case WSAENETUNREACH: return "network is unreachable";
    case WSAENETRESET: return "network dropped connection on reset";
    case WSAECONNABORTED: return "software caused connection abort";
    case WSAECONNRESET: return "connection reset by peer";
    case WSAENOBUFS: return "no buffer space available";
    case WSAENOTCONN: return "socket is not connected";
    case WSAESHUTDOWN: return "cannot send after socket shutdown";
    case WSAETIMEDOUT: return "connection timed out";
    case WSAECONNREFUSED: return "connection refused";
    case WSAEHOSTDOWN: return "host is down";
    case WSAEHOSTUNREACH: return "no route to host";
    case WSANOTINITIALISED: return "network subsystem not initialised";
    case WSAHOST_NOT_FOUND: return "no such host is known";
    case WSATRY_AGAIN: return "temporary failure in name resolution";
    case WSANO_RECOVERY: return "non-recoverable failure in name resolution";
    case WSANO_DATA: return "no data record of the requested type";
    case ERROR_BROKEN_PIPE: return "the pipe has been ended";
    case ERROR_NO_DATA: return "the pipe is being closed";
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    default: return nullptr;
  }
}

}  // namespace

std::string system_message(long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      /*lpSource=*/nullptr, static_cast<DWORD>(code), /*dwLanguageId=*/0,
      reinterpret_cast<wchar_t*>(&buffer), /*nSize=*/0, /*Arguments=*/nullptr);
  // The system allocated the text with LocalAlloc; it is freed on every path.
  LocalMemory<wchar_t> owned(buffer);
  std::wstring text;
  if (n != 0 && owned) text.assign(owned.get(), n);
  // The system texts end in a line break that a one-line message must not carry.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return utf16_to_utf8_lossy(text);
}

std::string os_error_message(long code) {
  std::string text = system_message(code);
  if (!text.empty()) return text;
  if (const char* own = fallback_text(code)) return own;
  return "unknown error " + std::to_string(code);
}

std::string os_error_text(long code) {
  return os_error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace zandrel::platform
