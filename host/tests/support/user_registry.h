// A private current-user registry for one test process. HKEY_CURRENT_USER
// is redirected (RegOverridePredefKey) to an empty key of its own, so the
// theme setting a test writes is what the code under test reads, and tests
// running in parallel processes never see each other's values.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_USER_REGISTRY_H_
#define ZANDREL_HOST_TESTS_SUPPORT_USER_REGISTRY_H_

#include <windows.h>

#include <string>

class ScopedUserRegistry {
 public:
  // Redirects HKEY_CURRENT_USER; the redirection ends, and the private key
  // is deleted, with the object. Fails the current test when the registry
  // refuses.
  ScopedUserRegistry();
  ~ScopedUserRegistry();

  ScopedUserRegistry(const ScopedUserRegistry&) = delete;
  ScopedUserRegistry& operator=(const ScopedUserRegistry&) = delete;

  // The user's "AppsUseLightTheme" setting, written as Windows stores it
  // (a DWORD), as a string, or removed.
  void SetAppsUseLightTheme(DWORD value);
  void SetAppsUseLightThemeString(const std::wstring& value);
  void DeleteAppsUseLightTheme();

 private:
  HKEY root_ = nullptr;
  std::wstring root_path_;
};

#endif  // ZANDREL_HOST_TESTS_SUPPORT_USER_REGISTRY_H_
