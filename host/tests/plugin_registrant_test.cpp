#include "plugin_registrant.h"

#include <gtest/gtest.h>

#include <flutter/dart_project.h>
#include <flutter/flutter_engine.h>

#include <string>

#include "flutter_window.h"
#include "standin/control.h"

namespace {

struct Plugin {
  const char* registrar_name;
  const char* dll;
};

// The application's plugins as the engine must see them: in this order,
// each under its registrar name, each recorded by its own DLL.
constexpr Plugin kAppPlugins[] = {
    {"DesktopDropPlugin", "desktop_drop_plugin.dll"},
    {"DesktopMultiWindowPlugin", "desktop_multi_window_plugin.dll"},
    {"FileSelectorWindows", "file_selector_windows_plugin.dll"},
    {"FlutterInappwebviewWindowsPluginCApi",
     "flutter_inappwebview_windows_plugin.dll"},
    {"FlutterSecureStorageWindowsPlugin",
     "flutter_secure_storage_windows_plugin.dll"},
    {"IrondashEngineContextPluginCApi", "irondash_engine_context_plugin.dll"},
    {"LocalAuthPlugin", "local_auth_windows_plugin.dll"},
    {"PrintingPlugin", "printing_plugin.dll"},
    {"ScreenRetrieverWindowsPluginCApi", "screen_retriever_windows_plugin.dll"},
    {"SharePlusWindowsPluginCApi", "share_plus_plugin.dll"},
    {"SuperNativeExtensionsPluginCApi", "super_native_extensions_plugin.dll"},
    {"UrlLauncherWindows", "url_launcher_windows_plugin.dll"},
    {"WindowManagerPlugin", "window_manager_plugin.dll"},
};

void ExpectAppPlugins(FlutterDesktopEngineRef engine) {
  ASSERT_EQ(StandinRegistrationCount(engine), std::size(kAppPlugins));
  for (size_t i = 0; i < std::size(kAppPlugins); ++i) {
    SCOPED_TRACE(testing::Message() << "registration " << i);
    EXPECT_STREQ(StandinRegistrationName(engine, i),
                 kAppPlugins[i].registrar_name);
    EXPECT_STREQ(StandinRegistrationPlugin(engine, i), kAppPlugins[i].dll);
  }
}

TEST(RegisterAppPlugins, RegistersEveryPluginInOrderUnderItsName) {
  flutter::FlutterEngine engine(flutter::DartProject(L"data"));
  ASSERT_TRUE(engine.Run());
  ASSERT_EQ(StandinEngineCount(), 1u);

  RegisterAppPlugins(&engine);
  ExpectAppPlugins(StandinEngineAt(0));
}

TEST(RegisterAppPlugins, IsWhatTheMainWindowDoesWithItsEngine) {
  FlutterWindow window(flutter::DartProject(L"data"));
  ASSERT_TRUE(window.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));
  ASSERT_EQ(StandinEngineCount(), 1u);
  ExpectAppPlugins(StandinEngineAt(0));
}

}  // namespace
