// Stand-in of printing_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <printing/printing_plugin.h>

#include <standin/control.h>

void PrintingPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "printing_plugin.dll");
}
