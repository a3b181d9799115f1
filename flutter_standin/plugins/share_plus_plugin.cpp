// Stand-in of share_plus_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <share_plus/share_plus_windows_plugin_c_api.h>

#include <standin/control.h>

void SharePlusWindowsPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "share_plus_plugin.dll");
}
