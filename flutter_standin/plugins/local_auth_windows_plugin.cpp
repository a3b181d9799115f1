// Stand-in of local_auth_windows_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <local_auth_windows/local_auth_plugin.h>

#include <standin/control.h>

void LocalAuthPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "local_auth_windows_plugin.dll");
}
