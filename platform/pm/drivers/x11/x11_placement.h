// Where the frame goes and how large it is shown, as plain computations on
// what the X server said (screen, monitors, work area, docks' struts) and on
// the user's settings, so that every rule can be tried without a server.
// All rectangles are in device pixels with X's upper-left origin.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalorvik::pm::x11 {

struct Rect {
  long x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect&) const = default;
};

Rect Intersect(const Rect& a, const Rect& b);

struct Monitor {
  Rect area;
  bool primary = false;
};

// A dock's reservation at the screen's edges (_NET_WM_STRUT_PARTIAL's twelve
// items: left, right, top, bottom, then the start and end of each edge's span).
struct Strut {
  long left = 0, right = 0, top = 0, bottom = 0;
  long leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
  long topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};

// A strut from a property's items: twelve of _NET_WM_STRUT_PARTIAL, or the
// four of _NET_WM_STRUT, which reserve whole edges.
std::optional<Strut> StrutFromItems(const std::vector<long>& items, const Rect& screen);

// What the server told about the screen.
struct ScreenLayout {
  Rect screen;
  std::vector<Monitor> monitors;  // as RandR lists them; empty without RandR
  std::optional<Rect> workArea;   // the window manager's, for the current desktop
  std::vector<Strut> struts;      // the docks', read only where there is no work area
};

// The primary monitor, else the first one, else the screen; a monitor the
// screen does not show (empty, or outside it) counts as the screen.
Rect ChosenMonitor(const ScreenLayout& layout);

// The monitor's part of the work area or, without one, the monitor less
// the docks' struts. A work area outside the screen is the whole screen;
// one that misses the monitor leaves the monitor; a strut that would leave
// nothing of the monitor is ignored.
Rect MonitorWorkArea(const ScreenLayout& layout);

// The scale the settings ask for: GDK_SCALE when it is a positive whole
// number, else Xft.dpi from the resources divided by 96 (nearest, halves
// upward), else 1; never above kMaxScale. A setting that makes no sense
// is passed over with one line of explanation in `warning`.
constexpr int kMaxScale = 8;
struct ScaleChoice {
  int scale = 1;
  std::string warning;  // empty when every setting was sound
};
ScaleChoice ScaleFromSettings(const char* gdkScale, const std::optional<std::string>& resources);

// What a window manager's frame adds around the client, in device pixels.
struct FrameExtents {
  long left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

// The extents of a frame at `frame` around a client at `client`; none where
// the client is not inside the frame.
FrameExtents ExtentsAround(const Rect& client, const Rect& frame);

// `wanted`, lowered until a cx x cy client area in a frame of `extents`,
// with the frame's distances x from the left and y from the bottom of
// `area`, all but the extents scaled, fits into `area`; 1 when none fits.
int ScaleThatFits(int wanted, const Rect& area, long x, long y, long cx, long cy, const FrameExtents& extents = {});

// The client window's rectangle for a frame whose lower-left corner the
// platform puts at (x, y) of `area`, with a cx x cy client area, each
// platform pixel shown as scale x scale device pixels.
Rect ClientRect(const Rect& area, long x, long y, long cx, long cy, int scale);

// What to ask for once the window manager has placed the window: `asked`
// was asked for, and the client is at `client` inside a frame at `frame`.
// A manager that put the frame's lower-left corner where the asked client's
// was follows the gravity: `asked` stays. One that did not is taken to
// place the client where it is asked to (as i3 does with a move), so the
// client is asked to move by as much as the frame missed its place by.
Rect CorrectedRequest(const Rect& asked, const Rect& client, const Rect& frame);

}  // namespace kalorvik::pm::x11
