/*
 * Draws random bytes from Windows and encodes them as base64url text without padding.
 */
#include "agent_token.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdint>

#include "windows_error.h"

namespace standin_app {

standin::Result<std::string> NewAgentToken() {
  uint8_t bytes[32];
  NTSTATUS status = BCryptGenRandom(/*hAlgorithm=*/nullptr, bytes,
                                    sizeof(bytes),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    return standin::WindowsError("BCryptGenRandom",
                                 static_cast<DWORD>(status));
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  uint32_t bits = 0;
  int held = 0;
  // Moves bits from groups of eight to groups of six. The 256 bits fill 42 characters and leave 4,
  // which the line after the loop pads with two zero bits for the 43rd.
  for (uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 6) {
      held -= 6;
      token += kAlphabet[(bits >> held) & 0x3f];
    }
  }
  if (held > 0) token += kAlphabet[(bits << (6 - held)) & 0x3f];
  // Unlike a plain memset, this is not optimised away.
  SecureZeroMemory(bytes, sizeof(bytes));
  return token;
}

}  // namespace standin_app
