// Stand-in of desktop_drop_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <desktop_drop/desktop_drop_plugin.h>

#include <standin/control.h>

void DesktopDropPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "desktop_drop_plugin.dll");
}
