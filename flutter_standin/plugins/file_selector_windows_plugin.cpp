// Stand-in of file_selector_windows_plugin.dll: it joins the engine and records that it did;
// it offers the application no channel.
#include <file_selector_windows/file_selector_windows.h>

#include <standin/control.h>

void FileSelectorWindowsRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar, "file_selector_windows_plugin.dll");
}
