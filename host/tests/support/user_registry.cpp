/*
 * Gives the test process a private HKEY_CURRENT_USER and edits the app theme value in it. The
 * constructor redirects the predefined key to a fresh key named after the process id, and the
 * setters then open the theme key through HKEY_CURRENT_USER like any other code. They therefore
 * touch the user's real settings unless a ScopedUserRegistry is alive.
 */
#include "user_registry.h"

#include <gtest/gtest.h>

namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Opens (creating) the theme key under the redirected current user.
HKEY OpenPersonalizeKey() {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(
      HKEY_CURRENT_USER, kPersonalizeKey, /*Reserved=*/0, /*lpClass=*/nullptr,
      /*dwOptions=*/0, KEY_ALL_ACCESS, /*lpSecurityAttributes=*/nullptr, &key,
      /*lpdwDisposition=*/nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS) << "cannot open the theme key";
  return key;
}

void SetValue(DWORD type, const void* data, DWORD size) {
  HKEY key = OpenPersonalizeKey();
  // Replaces the type along with the data, so number and string setters can follow each other in
  // one test.
  const LSTATUS status = RegSetValueExW(key, kLightThemeValue, /*Reserved=*/0,
                                        type,
                                        static_cast<const BYTE*>(data), size);
  EXPECT_EQ(status, ERROR_SUCCESS) << "cannot write the theme value";
  RegCloseKey(key);
}

}  // namespace

ScopedUserRegistry::ScopedUserRegistry()
    : root_path_(L"Software\\ZandrelHostTests\\" +
                 std::to_wstring(GetCurrentProcessId())) {
  // Clears what an earlier process with the same id may have left. The status is ignored because
  // the key is usually absent.
  RegDeleteTreeW(HKEY_CURRENT_USER, root_path_.c_str());
  LSTATUS status = RegCreateKeyExW(
      HKEY_CURRENT_USER, root_path_.c_str(), /*Reserved=*/0,
      /*lpClass=*/nullptr, /*dwOptions=*/0, KEY_ALL_ACCESS,
      /*lpSecurityAttributes=*/nullptr, &root_, /*lpdwDisposition=*/nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS) << "cannot create the private user key";
  status = RegOverridePredefKey(HKEY_CURRENT_USER, root_);
  EXPECT_EQ(status, ERROR_SUCCESS) << "cannot redirect HKEY_CURRENT_USER";
}

ScopedUserRegistry::~ScopedUserRegistry() {
  // The redirect must end first: with it in place, root_path_ below would be looked up inside the
  // private key and the real one would stay behind.
  RegOverridePredefKey(HKEY_CURRENT_USER, /*hNewHKey=*/nullptr);
  RegCloseKey(root_);
  RegDeleteTreeW(HKEY_CURRENT_USER, root_path_.c_str());
}

void ScopedUserRegistry::SetAppsUseLightTheme(DWORD value) {
  SetValue(REG_DWORD, &value, sizeof(value));
}

void ScopedUserRegistry::SetAppsUseLightThemeString(const std::wstring& value) {
  // The size of a REG_SZ is in bytes and includes the NUL: L"1" takes (1 + 1) * 2 = 4 bytes, as
  // many as a DWORD, so only the type tells them apart.
  SetValue(REG_SZ, value.c_str(),
           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void ScopedUserRegistry::DeleteAppsUseLightTheme() {
  HKEY key = OpenPersonalizeKey();
  // Fails harmlessly when the value is already absent. The key itself remains, so a reader finds
  // the key without the value.
  RegDeleteValueW(key, kLightThemeValue);
  RegCloseKey(key);
}
