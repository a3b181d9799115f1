// The host's part in the windows the application opens through the
// multi-window plugin.
#ifndef ZANDREL_HOST_SUB_WINDOW_H_
#define ZANDREL_HOST_SUB_WINDOW_H_

// Called by the multi-window plugin for every sub-window it creates, with
// the address of the sub-window's flutter::FlutterViewController, which the
// plugin owns and the host borrows for the length of the call.
void OnSubWindowCreated(void* flutter_view_controller);

#endif  // ZANDREL_HOST_SUB_WINDOW_H_
