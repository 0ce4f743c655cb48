// The wayland driver: each frame is one wl_surface, either a layer surface
// anchored to the lower-left corner of an output (where the compositor
// offers layer-shell) or an xdg-shell toplevel that the compositor places.
// Pixels go over wl_shm buffers, each pixel s x s at the output's scale.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../display_driver.h"
#include "wayland_choice.h"
#include "wayland_decor.h"
#include "wayland_symbols.h"

namespace kalorvik::pm::wl {

class WaylandDriver;

struct Output {
  WaylandDriver* driver = nullptr;
  std::uint32_t name = 0;
  wl_output* proxy = nullptr;
  std::int32_t scale = 1;
};

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  void* data = nullptr;
  std::size_t size = 0;
  int width = 0, height = 0;
  bool busy = false;
};

struct WlWindow {
  WaylandDriver* driver = nullptr;
  HWND frame = NULLHANDLE;
  int x = 0, y = 0, cx = 1, cy = 1;
  std::string title;
  bool titleSent = true;  // the toplevel has the title
  bool visible = false;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  libdecor_frame* decorFrame = nullptr;  // owns the toplevel when libdecor draws the decoration
  bool decorUnfit = false;               // ... but its frame wants more room than the window has
  bool configured = false;
  bool remake = false;       // the layer surface was closed
  bool refused = false;      // ... before its first configure: the compositor will not have it
  std::uint64_t madeAt = 0;  // when the surface was made, on the platform's clock
  int quickCloses = 0;       // layer surfaces closed in a row within a second of their making
  std::vector<wl_output*> entered;
  int scale = 1;       // device pixels per pixel
  int shownScale = 0;  // the scale of the last commit, 0 before one
  Surface pels;        // the last pixels handed over
  bool dirty = false;  // pels or scale not committed yet
  std::vector<std::unique_ptr<ShmBuffer>> buffers;
};

class WaylandDriver final : public DisplayDriver {
 public:
  WaylandDriver(wl_display* display, const char* name);
  ~WaylandDriver() override;

  // The registry's globals and the outputs' first state, within a deadline.
  bool Start(std::string& why);
  Offer offer;
  Shell shell = Shell::kToplevel;

  const char* Name() const override { return "wayland"; }
  bool CreateWindow(HWND frame, int x, int y, int cx, int cy, const std::string& titleUtf8) override;
  void DestroyWindow(HWND frame) override;
  void SetTitle(HWND frame, const std::string& titleUtf8) override;
  void Place(HWND frame, int x, int y, int cx, int cy) override;
  void Show(HWND frame, bool visible) override;
  void Present(HWND frame, const Surface& pels) override;
  ULONG MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG style, ModalWait& wait) override;
  int EventFd() const override;
  void PumpEvents(DriverSink& sink) override;

  // Used across the driver's files.
  bool Alive();
  void Flush();
  // The socket takes more now: a compositor that reads nothing gets no more.
  bool Writable();
  void SendTitle(WlWindow& w);
  bool Roundtrip(std::uint64_t deadlineMs);
  void MakeSurface(WlWindow& w);
  void DropSurface(WlWindow& w);
  void MakeLayer(WlWindow& w);
  // Closed layer surfaces made again, at most once a second.
  void RemakeClosed();
  void MakeToplevel(WlWindow& w);
  void Draw(WlWindow& w);
  void DropBuffers(WlWindow& w);
  void UpdateScale(WlWindow& w);
  void OutputGone(wl_output* output);
  // libdecor, where the compositor draws no decoration.
  void StartDecor();
  void StopDecor();
  bool Decorated() const;
  // libdecor for this window: opened on the first window it fits.
  bool UseDecor(const WlWindow& w);
  bool MakeDecorated(WlWindow& w);
  void DropDecorated(WlWindow& w);
  void DispatchDecor();

  wl_display* dpy;
  std::string displayName;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::uint32_t compositorVersion = 0;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  xdg_wm_base* wmBase = nullptr;
  zxdg_decoration_manager_v1* decorationManager = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  std::map<HWND, std::unique_ptr<WlWindow>> windows;
  std::vector<HWND> pendingCloses;
  bool lost = false;
  bool noShell = false;               // the compositor would keep no layer surface and has no other shell
  bool subcompositorOffered = false;  // what libdecor draws the decoration on
  std::string decorUnfit;             // a global older than libdecor's plugin takes
  bool decorWanted = false;           // a toplevel without the compositor's decoration
  bool decorTried = false;            // StartDecor has run
  bool decorGone = false;             // libdecor was given up: it is not called again
  bool narrowSaid = false;            // a window too small for its frame was said
  libdecor* decorContext = nullptr;
  bool decorFailed = false;
};

}  // namespace kalorvik::pm::wl
