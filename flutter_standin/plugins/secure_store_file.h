// The secure-storage plugin's store file: every entry of the application's
// secure storage for the current Windows user, in one file that the agent
// bridge also reads.
//
// Format: the whole file is one DPAPI blob (CryptProtectData, user scope,
// no extra entropy), whose plaintext is the UTF-8 JSON text of one object
// holding all entries, names and values as JSON strings.
//
// Location: %APPDATA%\Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat
// (the roaming application-data folder), or flutter_secure_storage.dat in
// the folder named by ZANDREL_STANDIN_STORE_DIR when that variable is set
// and not empty (tests keep their stores in the build tree this way).
#ifndef FLUTTER_STANDIN_PLUGINS_SECURE_STORE_FILE_H_
#define FLUTTER_STANDIN_PLUGINS_SECURE_STORE_FILE_H_

#include <boost/json/object.hpp>

#include <string>

#include "result.h"

namespace standin_store {

constexpr wchar_t kStoreDirVariable[] = L"ZANDREL_STANDIN_STORE_DIR";
constexpr wchar_t kStoreFileName[] = L"flutter_secure_storage.dat";

// The store file's path as described above. Fails when the roaming folder
// cannot be resolved.
standin::Result<std::wstring> StorePath();

// The entries in the file at |path|; an empty object when there is no file
// (nor folder) yet. Fails, naming |path| and the cause but nothing of the
// content, when the file cannot be read, decrypted or parsed as a JSON
// object.
standin::Result<boost::json::object> LoadStore(const std::wstring& path);

// Replaces the file at |path| with |entries|, creating its folders: the new
// content goes to a temporary file beside it, which is flushed and then
// moved over the old one in one step, so a reader sees the old file or the
// new one, never a part. On failure the old file is untouched and the
// temporary file removed.
standin::Status SaveStore(const std::wstring& path,
                          const boost::json::object& entries);

}  // namespace standin_store

#endif  // FLUTTER_STANDIN_PLUGINS_SECURE_STORE_FILE_H_
