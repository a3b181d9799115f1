// Stand-in of flutter_inappwebview_windows_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <flutter_inappwebview_windows/flutter_inappwebview_windows_plugin_c_api.h>

#include <standin/control.h>

void FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "flutter_inappwebview_windows_plugin.dll");
}
