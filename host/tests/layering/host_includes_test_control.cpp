// Compiled with the host library's include paths by the test
// HostSources.CannotReachTheEngineTestControl, which passes only when this
// include is not found: the host builds against the engine's public
// headers alone, never against the stand-in's test control.
#include <standin/control.h>
