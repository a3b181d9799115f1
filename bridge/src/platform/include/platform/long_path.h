// Paths past the classic length limit (Windows only). CreateFileW refuses a
// path of MAX_PATH characters or more in its classic form; the
// extended-length form ("\\?\C:\..." or "\\?\UNC\server\share\...") lifts
// the limit but skips the system's normalisation, so it is made from the
// normalised absolute path.
#pragma once

#include <string>

namespace zandrel::platform {

// `path` as it can be opened: unchanged when shorter than MAX_PATH or
// already in extended-length form, otherwise its extended-length form
// (relative paths resolved against the current folder). When the system
// cannot make the absolute path, `path` is returned unchanged and opening
// it reports the failure.
std::wstring openable_path(const std::wstring& path);

}  // namespace zandrel::platform
