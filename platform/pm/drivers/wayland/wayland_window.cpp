// The frames: one wl_surface each, given its role when shown and dropped
// when hidden; the outputs it is on decide its scale.
#include <algorithm>

#include "platform_clock.h"
#include "wayland_driver.h"

namespace kalorvik::pm::wl {
namespace {

void OnEnter(void* data, wl_surface*, wl_output* output) {
  auto* w = static_cast<WlWindow*>(data);
  if (std::find(w->entered.begin(), w->entered.end(), output) == w->entered.end()) w->entered.push_back(output);
  w->driver->UpdateScale(*w);
}

void OnLeave(void* data, wl_surface*, wl_output* output) {
  auto* w = static_cast<WlWindow*>(data);
  w->entered.erase(std::remove(w->entered.begin(), w->entered.end(), output), w->entered.end());
  w->driver->UpdateScale(*w);
}

const wl_surface_listener kSurfaceListener = {OnEnter, OnLeave};

}  // namespace

void WaylandDriver::UpdateScale(WlWindow& w) {
  // The largest scale of the outputs it is on; before it is on any, the
  // largest of all, so that the first picture is already sharp.
  int scale = 1;
  bool any = false;
  for (const auto& o : outputs) {
    if (std::find(w.entered.begin(), w.entered.end(), o->proxy) == w.entered.end()) continue;
    scale = std::max(scale, static_cast<int>(o->scale));
    any = true;
  }
  if (!any)
    for (const auto& o : outputs) scale = std::max(scale, static_cast<int>(o->scale));
  // Without wl_surface.set_buffer_scale the compositor shows buffers at 1.
  if (compositorVersion < WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) scale = 1;
  if (scale == w.scale) return;
  w.scale = scale;
  w.dirty = true;
  Draw(w);
}

void WaylandDriver::OutputGone(wl_output* output) {
  for (auto& [h, w] : windows) {
    w->entered.erase(std::remove(w->entered.begin(), w->entered.end(), output), w->entered.end());
    UpdateScale(*w);
  }
}

void WaylandDriver::MakeSurface(WlWindow& w) {
  if (noShell) return;
  w.surface = wl_compositor_create_surface(compositor);
  w.madeAt = kalorvik::clock::Now();
  wl_surface_add_listener(w.surface, &kSurfaceListener, &w);
  w.configured = false;
  w.shownScale = 0;
  w.dirty = true;
  if (shell == Shell::kLayer)
    MakeLayer(w);
  else
    MakeToplevel(w);
  // The role's state without a buffer: the compositor answers with the
  // first configure.
  wl_surface_commit(w.surface);
  Flush();
}

void WaylandDriver::DropSurface(WlWindow& w) {
  DropDecorated(w);
  if (w.decoration) zxdg_toplevel_decoration_v1_destroy(w.decoration);
  if (w.toplevel) xdg_toplevel_destroy(w.toplevel);
  if (w.xdgSurface) xdg_surface_destroy(w.xdgSurface);
  if (w.layer) zwlr_layer_surface_v1_destroy(w.layer);
  if (w.surface) wl_surface_destroy(w.surface);
  w.decoration = nullptr;
  w.toplevel = nullptr;
  w.xdgSurface = nullptr;
  w.layer = nullptr;
  w.surface = nullptr;
  w.configured = false;
  w.entered.clear();
  // The compositor lets go of a dead surface's buffers in its own time.
  DropBuffers(w);
}

bool WaylandDriver::CreateWindow(HWND frame, int x, int y, int cx, int cy, const std::string& titleUtf8) {
  if (!Alive()) return true;
  auto w = std::make_unique<WlWindow>();
  w->driver = this;
  w->frame = frame;
  w->x = x;
  w->y = y;
  w->cx = std::max(cx, 1);
  w->cy = std::max(cy, 1);
  w->title = titleUtf8;
  UpdateScale(*w);
  windows[frame] = std::move(w);
  return true;
}

void WaylandDriver::DestroyWindow(HWND frame) {
  auto it = windows.find(frame);
  if (it == windows.end()) return;
  DropSurface(*it->second);
  windows.erase(it);
  Flush();
}

void WaylandDriver::SetTitle(HWND frame, const std::string& titleUtf8) {
  auto it = windows.find(frame);
  if (it == windows.end()) return;
  WlWindow& w = *it->second;
  if (w.title == titleUtf8) return;
  w.title = titleUtf8;
  w.titleSent = false;
  SendTitle(w);
}

void WaylandDriver::SendTitle(WlWindow& w) {
  if (w.titleSent || !(w.toplevel || w.decorFrame) || !Writable()) return;
  if (w.decorFrame)
    decor.frame_set_title(w.decorFrame, w.title.c_str());
  else
    xdg_toplevel_set_title(w.toplevel, w.title.c_str());
  w.titleSent = true;
  Flush();
}

void WaylandDriver::Place(HWND frame, int x, int y, int cx, int cy) {
  auto it = windows.find(frame);
  if (it == windows.end()) return;
  WlWindow& w = *it->second;
  cx = std::max(cx, 1);
  cy = std::max(cy, 1);
  if (w.x == x && w.y == y && w.cx == cx && w.cy == cy) return;
  w.x = x;
  w.y = y;
  w.cx = cx;
  w.cy = cy;
  if (!w.surface || !Alive()) return;
  // Only a layer surface has a place of its own: its margins.
  if (w.layer) {
    zwlr_layer_surface_v1_set_size(w.layer, static_cast<std::uint32_t>(w.cx), static_cast<std::uint32_t>(w.cy));
    zwlr_layer_surface_v1_set_margin(w.layer, 0, 0, std::max(w.y, 0), std::max(w.x, 0));
  }
  if (w.toplevel) {
    xdg_toplevel_set_min_size(w.toplevel, w.cx, w.cy);
    xdg_toplevel_set_max_size(w.toplevel, w.cx, w.cy);
  }
  if (w.decorFrame) {
    decor.frame_set_min_content_size(w.decorFrame, w.cx, w.cy);
    decor.frame_set_max_content_size(w.decorFrame, w.cx, w.cy);
  }
  wl_surface_commit(w.surface);
  Flush();
}

void WaylandDriver::Show(HWND frame, bool visible) {
  auto it = windows.find(frame);
  if (it == windows.end()) return;
  WlWindow& w = *it->second;
  if (w.visible == visible) return;
  w.visible = visible;
  if (!Alive()) return;
  if (visible)
    MakeSurface(w);
  else
    DropSurface(w);
  Flush();
}

}  // namespace kalorvik::pm::wl
