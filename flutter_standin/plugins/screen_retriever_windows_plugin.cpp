// Stand-in of screen_retriever_windows_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <screen_retriever_windows/screen_retriever_windows_plugin_c_api.h>

#include <standin/control.h>

void ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "screen_retriever_windows_plugin.dll");
}
