// Export marker of a plugin's entry points: exported by the plugin's own
// DLL (built with FLUTTER_PLUGIN_IMPL), imported by the program.
#ifndef FLUTTER_STANDIN_FLUTTER_PLUGIN_EXPORT_H_
#define FLUTTER_STANDIN_FLUTTER_PLUGIN_EXPORT_H_

#ifdef FLUTTER_PLUGIN_IMPL
#define FLUTTER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define FLUTTER_PLUGIN_EXPORT __declspec(dllimport)
#endif

#endif  // FLUTTER_STANDIN_FLUTTER_PLUGIN_EXPORT_H_
