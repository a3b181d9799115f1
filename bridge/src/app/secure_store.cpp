/*
 * Finds the store's path, reads the file, decrypts it and takes the token from the plaintext, each
 * step running only when the one before succeeded. Read and decryption failures gain the path as
 * context, while a path failure goes out unchanged.
 */
#include "app/secure_store.h"

#include <utility>

#include "app/store_plaintext.h"
#include "platform/env.h"

namespace zandrel {

platform::StorePath default_store_path(platform::StorePath folder) {
  platform::append_path_component(folder, "Kestavon LLC");
  platform::append_path_component(folder, "Zandrel Notes");
  platform::append_path_component(folder, "flutter_secure_storage.dat");
  return folder;
}

Result<platform::StorePath> secure_store_path() {
  return secure_store_path(platform::roaming_app_data_folder);
}

Result<platform::StorePath> secure_store_path(RoamingFolderLookup roaming_folder) {
  platform::EnvValue override_path = platform::read_env("ZANDREL_SECURE_STORE_PATH");
  // Returning here skips the folder lookup, so an override works even where the roaming folder
  // cannot be named.
  if (override_path.status == platform::EnvStatus::Set) {
    return platform::store_path_from_utf8(override_path.value);
  }
  std::optional<platform::StorePath> folder = roaming_folder();
  if (!folder) return BridgeError("cannot resolve %APPDATA%");
  return default_store_path(std::move(*folder));
}

Result<std::string> read_secure_store_token() {
  if (!platform::has_secure_store()) {
    return BridgeError("the OS secure store (DPAPI) is not supported on this platform");
  }
  Result<platform::StorePath> path = secure_store_path();
  if (!path) return std::move(path).error();

  auto file = platform::read_whole_file(*path);
  if (!file) return std::move(file).error().context("read " + path->display);
  auto plaintext = platform::unprotect(file->view());
  if (!plaintext) {
    return std::move(plaintext).error().context("CryptUnprotectData on " + path->display);
  }
  // The view points into the decrypted buffer, which lives until this function returns; the token
  // is returned as a string of its own.
  return token_from_plaintext(plaintext->view());
}

}  // namespace zandrel
