#include "sub_window.h"

// Sub-windows get their icon and window channel in a later change; until
// then they run with the plugin's defaults.
void OnSubWindowCreated(void* flutter_view_controller) {
  (void)flutter_view_controller;
}
