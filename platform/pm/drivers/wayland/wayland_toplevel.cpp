// A frame as an xdg-shell toplevel: the compositor places it; its title is
// the frame's, its app_id the desktop file's, its size fixed; the
// compositor draws the decoration where it offers to; its close is the
// frame's close request.
#include "wayland_driver.h"

namespace kalorvik::pm::wl {
namespace {

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* w = static_cast<WlWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  w->configured = true;
  w->dirty = true;
  w->driver->Draw(*w);
}

const xdg_surface_listener kXdgSurfaceListener = {OnSurfaceConfigure};

// The size it asks for is the frame's, whatever the compositor suggests.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}

void OnToplevelClose(void* data, xdg_toplevel*) {
  auto* w = static_cast<WlWindow*>(data);
  w->driver->pendingCloses.push_back(w->frame);
}

void OnConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnWmCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, OnConfigureBounds,
                                                 OnWmCapabilities};

}  // namespace

void WaylandDriver::MakeToplevel(WlWindow& w) {
  if (UseDecor(w) && MakeDecorated(w)) return;
  w.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, w.surface);
  xdg_surface_add_listener(w.xdgSurface, &kXdgSurfaceListener, &w);
  w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
  xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
  xdg_toplevel_set_title(w.toplevel, w.title.c_str());
  w.titleSent = true;
  xdg_toplevel_set_app_id(w.toplevel, "kalorvik");
  xdg_toplevel_set_min_size(w.toplevel, w.cx, w.cy);
  xdg_toplevel_set_max_size(w.toplevel, w.cx, w.cy);
  if (decorationManager) {
    w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager, w.toplevel);
    zxdg_toplevel_decoration_v1_set_mode(w.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
}

}  // namespace kalorvik::pm::wl
