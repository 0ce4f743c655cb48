// libdecor draws a toplevel's decoration where the compositor will not. It
// is opened only when it is needed (an xdg-shell toplevel without
// zxdg_decoration_manager_v1), so the program links none of it; the driver
// calls it through the slots below.
#pragma once

#include <string>

#include "wayland_symbols.h"

// The header's types and enums only: its functions are reached through the slots.
#include <libdecor.h>

namespace kalorvik::pm::wl {

struct DecorFunctions {
  libdecor* (*new_)(wl_display*, libdecor_interface*);
  void (*unref)(libdecor*);
  int (*dispatch)(libdecor*, int);
  libdecor_frame* (*decorate)(libdecor*, wl_surface*, libdecor_frame_interface*, void*);
  void (*frame_unref)(libdecor_frame*);
  void (*frame_set_title)(libdecor_frame*, const char*);
  void (*frame_set_app_id)(libdecor_frame*, const char*);
  void (*frame_set_min_content_size)(libdecor_frame*, int, int);
  void (*frame_set_max_content_size)(libdecor_frame*, int, int);
  void (*frame_get_min_content_size)(libdecor_frame*, int*, int*);
  void (*frame_unset_capabilities)(libdecor_frame*, enum libdecor_capabilities);
  void (*frame_commit)(libdecor_frame*, libdecor_state*, libdecor_configuration*);
  void (*frame_map)(libdecor_frame*);
  xdg_surface* (*frame_get_xdg_surface)(libdecor_frame*);
  xdg_toplevel* (*frame_get_xdg_toplevel)(libdecor_frame*);
  libdecor_state* (*state_new)(int, int);
  void (*state_free)(libdecor_state*);
};

extern DecorFunctions decor;

// The smallest content libdecor's frame is drawn around: the cairo plugin's
// title bar holds four 32-pixel buttons and is 24 high, and it raises the
// frame's minimum to 128 x 56. A smaller window is not decorated, and
// libdecor is not even opened for it; a plugin that wants more still shows
// it in the frame's minimum, which is checked after every commit.
constexpr int kDecoratedMinWidth = 128;
constexpr int kDecoratedMinHeight = 56;

// Opens libdecor-0 once; false with the reason when it cannot.
bool LoadDecor(std::string& why);

}  // namespace kalorvik::pm::wl
