// Stand-in of url_launcher_windows_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <url_launcher_windows/url_launcher_windows.h>

#include <standin/control.h>

void UrlLauncherWindowsRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "url_launcher_windows_plugin.dll");
}
