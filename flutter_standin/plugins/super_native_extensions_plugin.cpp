// Stand-in of super_native_extensions_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <super_native_extensions/super_native_extensions_plugin_c_api.h>

#include <standin/control.h>

void SuperNativeExtensionsPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "super_native_extensions_plugin.dll");
}
