// A toplevel whose frame libdecor draws, for compositors that draw none
// (no zxdg_decoration_manager_v1), when the window is large enough for the
// frame. The frame owns the xdg_toplevel: its configure commits the picture
// at the content size, its close is the frame's close request. Should
// libdecor fail, or its frame want more room than the window has, the
// toplevels are made again without it and libdecor is not called again.
#include "client_library.h"
#include "crt.h"
#include "wayland_decor.h"
#include "wayland_driver.h"

namespace kalorvik::pm::wl {

DecorFunctions decor{};

bool LoadDecor(std::string& why) {
  static bool loaded = false;
  if (loaded) return true;
  DecorFunctions found{};
  const LibrarySymbol symbols[] = {
      Symbol("libdecor_new", found.new_),
      Symbol("libdecor_unref", found.unref),
      Symbol("libdecor_dispatch", found.dispatch),
      Symbol("libdecor_decorate", found.decorate),
      Symbol("libdecor_frame_unref", found.frame_unref),
      Symbol("libdecor_frame_set_title", found.frame_set_title),
      Symbol("libdecor_frame_set_app_id", found.frame_set_app_id),
      Symbol("libdecor_frame_set_min_content_size", found.frame_set_min_content_size),
      Symbol("libdecor_frame_set_max_content_size", found.frame_set_max_content_size),
      Symbol("libdecor_frame_get_min_content_size", found.frame_get_min_content_size),
      Symbol("libdecor_frame_unset_capabilities", found.frame_unset_capabilities),
      Symbol("libdecor_frame_commit", found.frame_commit),
      Symbol("libdecor_frame_map", found.frame_map),
      Symbol("libdecor_frame_get_xdg_surface", found.frame_get_xdg_surface),
      Symbol("libdecor_frame_get_xdg_toplevel", found.frame_get_xdg_toplevel),
      Symbol("libdecor_state_new", found.state_new),
      Symbol("libdecor_state_free", found.state_free),
  };
  if (!LoadClientLibrary("libdecor-0.so.0", symbols, sizeof symbols / sizeof symbols[0], why)) return false;
  decor = found;
  loaded = true;
  return true;
}

namespace {

void Say(const std::string& line) {
  CrtMessage("wayland: %s", line.c_str());
}

WaylandDriver* decorDriver = nullptr;  // the one context's driver, for its error callback

void OnDecorError(libdecor*, libdecor_error, const char* message) {
  if (!decorDriver || decorDriver->decorFailed) return;
  // libdecor has dropped its plugin: nothing of it may be called again.
  decorDriver->decorFailed = true;
  Say("libdecor failed (" + CrtShownText(message) + "); the window goes undecorated");
}

// Filled by hand: the interfaces end in reserved slots that stay empty.
libdecor_interface MakeDecorInterface() {
  libdecor_interface i{};
  i.error = OnDecorError;
  return i;
}
libdecor_interface kDecorInterface = MakeDecorInterface();

// The plugin raises the frame's minimum in its commit; libdecor's next
// commit with a minimum above the fixed maximum is its error, after which
// it calls into the plugin it has just freed.
bool FrameWantsMore(libdecor_frame* frame, const WlWindow& w) {
  int width = 0, height = 0;
  decor.frame_get_min_content_size(frame, &width, &height);
  return width > w.cx || height > w.cy;
}

void OnFrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
  auto* w = static_cast<WlWindow*>(data);
  if (w->driver->decorFailed || w->decorUnfit) return;
  if (FrameWantsMore(frame, *w)) {
    w->decorUnfit = true;
    return;
  }
  // The content keeps its own size, whatever the compositor suggests.
  libdecor_state* state = decor.state_new(w->cx, w->cy);
  decor.frame_commit(frame, state, configuration);
  decor.state_free(state);
  if (w->driver->decorFailed) return;
  // Made again without the frame before libdecor is asked to commit again.
  if (FrameWantsMore(frame, *w)) w->decorUnfit = true;
  w->configured = true;
  w->dirty = true;
  w->driver->Draw(*w);
}

void OnFrameClose(libdecor_frame*, void* data) {
  auto* w = static_cast<WlWindow*>(data);
  w->driver->pendingCloses.push_back(w->frame);
}

// The decoration changed: its subsurfaces show with the next commit of ours.
void OnFrameCommit(libdecor_frame*, void* data) {
  auto* w = static_cast<WlWindow*>(data);
  if (w->surface) wl_surface_commit(w->surface);
}

void OnDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface MakeFrameInterface() {
  libdecor_frame_interface i{};
  i.configure = OnFrameConfigure;
  i.close = OnFrameClose;
  i.commit = OnFrameCommit;
  i.dismiss_popup = OnDismissPopup;
  return i;
}
libdecor_frame_interface kFrameInterface = MakeFrameInterface();

}  // namespace

bool WaylandDriver::UseDecor(const WlWindow& w) {
  if (!decorWanted || decorGone) return false;
  if (w.cx < kDecoratedMinWidth || w.cy < kDecoratedMinHeight) {
    if (!narrowSaid)
      CrtMessage("wayland: the window (%d x %d) is smaller than libdecor's frame needs (%d x %d); it goes undecorated",
                 w.cx, w.cy, kDecoratedMinWidth, kDecoratedMinHeight);
    narrowSaid = true;
    return false;
  }
  if (!decorTried) {
    decorTried = true;
    StartDecor();
  }
  return Decorated();
}

void WaylandDriver::StartDecor() {
  // libdecor's plugins draw on subsurfaces. The cairo plugin of libdecor
  // 0.1 crashes in its clean-up when it finds a compositor wanting (no
  // subsurfaces, an old wl_seat or wl_output), so such a compositor is not
  // given to it.
  if (!subcompositorOffered) {
    Say("the compositor offers no subsurfaces (wl_subcompositor) to decorate on; the window goes undecorated");
    return;
  }
  if (!decorUnfit.empty()) {
    Say("the compositor's " + decorUnfit + " is too old for libdecor; the window goes undecorated");
    return;
  }
  std::string why;
  if (!LoadDecor(why)) {
    Say("no client-side decoration (" + CrtShownText(why.c_str()) + "); the window goes undecorated");
    return;
  }
  decorDriver = this;
  decorContext = decor.new_(dpy, &kDecorInterface);
  if (!decorContext) {
    decorDriver = nullptr;
    Say("libdecor does not start; the window goes undecorated");
  }
}

void WaylandDriver::StopDecor() {
  // After a failure libdecor's plugin is gone, and so is anything safe to call.
  if (decorContext && !decorFailed) decor.unref(decorContext);
  decorContext = nullptr;
  if (decorDriver == this) decorDriver = nullptr;
}

bool WaylandDriver::Decorated() const {
  return decorContext && !decorFailed;
}

bool WaylandDriver::MakeDecorated(WlWindow& w) {
  w.decorFrame = decor.decorate(decorContext, w.surface, &kFrameInterface, &w);
  if (!w.decorFrame) return false;
  decor.frame_set_app_id(w.decorFrame, "kalorvik");
  decor.frame_set_title(w.decorFrame, w.title.c_str());
  w.titleSent = true;
  decor.frame_set_min_content_size(w.decorFrame, w.cx, w.cy);
  decor.frame_set_max_content_size(w.decorFrame, w.cx, w.cy);
  decor.frame_unset_capabilities(
      w.decorFrame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
  decor.frame_map(w.decorFrame);
  return true;
}

void WaylandDriver::DropDecorated(WlWindow& w) {
  if (!w.decorFrame) return;
  if (!decorFailed) {
    decor.frame_unref(w.decorFrame);
  } else {
    // libdecor cannot be asked any more; its shell objects go by hand and
    // the rest of the frame is left behind.
    if (xdg_toplevel* t = decor.frame_get_xdg_toplevel(w.decorFrame)) xdg_toplevel_destroy(t);
    if (xdg_surface* s = decor.frame_get_xdg_surface(w.decorFrame)) xdg_surface_destroy(s);
  }
  w.decorFrame = nullptr;
}

void WaylandDriver::DispatchDecor() {
  // What is queued was dispatched just before: this only reads what came since.
  if (Decorated() && Alive()) decor.dispatch(decorContext, 0);
  if (decorGone || !Alive()) return;
  const WlWindow* unfit = nullptr;
  for (const auto& [frame, w] : windows)
    if (w->decorFrame && w->decorUnfit) unfit = w.get();
  if (!decorFailed && !unfit) return;
  if (!decorFailed) {
    int width = 0, height = 0;
    decor.frame_get_min_content_size(unfit->decorFrame, &width, &height);
    CrtMessage("wayland: libdecor's frame needs %d x %d, more than the window's %d x %d; the window goes undecorated",
               width, height, unfit->cx, unfit->cy);
  }
  // Every frame goes, then libdecor itself; the windows come back without it.
  std::vector<WlWindow*> remade;
  for (auto& [frame, w] : windows) {
    if (!w->decorFrame) continue;
    DropSurface(*w);
    w->decorUnfit = false;
    remade.push_back(w.get());
  }
  StopDecor();
  decorGone = true;
  for (WlWindow* w : remade)
    if (w->visible) MakeSurface(*w);
}

}  // namespace kalorvik::pm::wl
