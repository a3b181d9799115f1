// Linked into a bare benchmark program, binds it at load time to the same
// DLLs as zandrelnotes.exe (the engine and the plugins), so that
// the program's start carries the loading of those DLLs and nothing else
// of the host.
#include "plugin_registrant.h"

#include "flutter_windows.h"

// Referenced, never called: each reference makes its DLL an import.
__attribute__((used)) const void* const kBoundAtLoad[] = {
    reinterpret_cast<const void*>(&RegisterAppPlugins),
    reinterpret_cast<const void*>(&FlutterDesktopGetDpiForMonitor),
};
