// Stand-in of flutter_secure_storage_windows_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <flutter_secure_storage_windows/flutter_secure_storage_windows_plugin.h>

#include <standin/control.h>

void FlutterSecureStorageWindowsPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "flutter_secure_storage_windows_plugin.dll");
}
