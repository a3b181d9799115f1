// Stand-in of irondash_engine_context_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <irondash_engine_context/irondash_engine_context_plugin_c_api.h>

#include <standin/control.h>

void IrondashEngineContextPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "irondash_engine_context_plugin.dll");
}
