// POSIX systems have no DPAPI and no application store to read: the bridge
// reports that plainly instead of looking for a file it could not decrypt.
#include "platform/secure_store_io.h"

#include <string.h>

namespace zandrel::platform {
namespace {

const char kUnsupported[] = "the OS secure store (DPAPI) is not supported on this platform";

}  // namespace

bool has_secure_store() { return false; }

void clear_secret(void* data, size_t size) { explicit_bzero(data, size); }

StorePath store_path_from_utf8(std::string_view utf8) {
  // Nothing here opens a path; only its text for messages matters.
  return StorePath{std::wstring(), std::string(utf8)};
}

std::optional<StorePath> roaming_app_data_folder() { return std::nullopt; }

Result<SecretBytes> read_whole_file(const StorePath&) {
  return BridgeError(kUnsupported);
}

Result<SecretBytes> unprotect(std::string_view) {
  return BridgeError(kUnsupported);
}

}  // namespace zandrel::platform
