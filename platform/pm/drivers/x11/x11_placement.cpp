/*
 * Turns what is known of the screen into a window position and scale, without keeping state
 * between calls. StrutFromItems checks raw dock reservations before they enter a ScreenLayout;
 * MonitorWorkArea then picks a monitor through ChosenMonitor and cuts it down to its usable part.
 * ScaleFromSettings gives the scale that is wanted, ScaleThatFits lowers it to suit such an area,
 * and ClientRect places the client there. Once a frame exists, ExtentsAround measures it and
 * CorrectedRequest works out a further request if it landed elsewhere. Rectangles are half-open
 * throughout: x + width is the first column outside.
 */
#include "x11_placement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kalorvik::pm::x11 {
namespace {

// A hundred times the usual density either way is beyond any screen's:
// such a value is a mistake, not a setting.
constexpr double kMinDpi = 96.0 / 100, kMaxDpi = 96.0 * 100;

Rect Span(long x0, long y0, long x1, long y1) {
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// A band reserved at one edge, and what is left of `area` once it is taken
// away. The area stays as it is when the band does not touch it or would
// leave nothing of it.
Rect TakeAway(const Rect& area, const Rect& band, int edge) {
  // Struts are measured on the whole screen, so a band may well lie on another monitor and miss
  // this area.
  if (band.Empty() || Intersect(area, band).Empty()) return area;
  long x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
  // Edges are 0 left, 1 right, 2 top, and 3 bottom. The cut runs the area's full length even when
  // the band covers only part of that edge.
  switch (edge) {
    case 0:
      x0 = std::max(x0, band.x + band.width);
      break;
    case 1:
      x1 = std::min(x1, band.x);
      break;
    case 2:
      y0 = std::max(y0, band.y + band.height);
      break;
    default:
      y1 = std::min(y1, band.y);
      break;
  }
  const Rect left = Span(x0, y0, x1, y1);
  // With monitors at 0..1920 and 1920..3840, a left strut of 1968 belongs to the second. On the
  // first it would put x0 at 1968, past x1 = 1920, so that monitor is kept whole.
  return left.Empty() ? area : left;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The value of `name` in an X resource database's text ("name:\tvalue" lines).
std::optional<std::string> Resource(const std::string& resources, std::string_view name) {
  std::optional<std::string> found;
  std::size_t start = 0;
  while (start < resources.size()) {
    std::size_t end = resources.find('\n', start);
    // The last line may lack its newline; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = resources.size();
    const std::string_view line = Trimmed(std::string_view(resources).substr(start, end - start));
    if (line.size() > name.size() && line.substr(0, name.size()) == name) {
      const std::string_view rest = Trimmed(line.substr(name.size()));
      // The colon must follow the name, apart from blanks, so a longer resource name that merely
      // begins with `name` does not match.
      if (!rest.empty() && rest.front() == ':') found = std::string(Trimmed(rest.substr(1)));  // the last one wins
    }
    start = end + 1;
  }
  return found;
}

// A whole number of digits only, or nothing.
std::optional<long> WholeNumber(std::string_view s) {
  // Nine digits at most keep the sum below 10^9, which fits even a 32-bit long, so the loop needs
  // no overflow check.
  if (s.empty() || s.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::optional<double> Number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  // strtod reports a value out of range through errno but does not clear it on success, so an
  // older error would look like a failure here.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be a number: "96dpi" stops before the end, and "inf" or "nan" parse but
  // are not finite.
  if (errno != 0 || end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

Rect Intersect(const Rect& a, const Rect& b) {
  const long x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const long x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch do not overlap: 0..100 and 100..200 give x0 = x1 = 100, hence an
  // empty result.
  if (x1 <= x0 || y1 <= y0) return Rect{x0, y0, 0, 0};
  return Span(x0, y0, x1, y1);
}

std::optional<Strut> StrutFromItems(const std::vector<long>& items, const Rect& screen) {
  Strut s;
  if (items.size() >= 12) {
    s = Strut{items[0], items[1], items[2], items[3], items[4],  items[5],
              items[6], items[7], items[8], items[9], items[10], items[11]};
  } else if (items.size() >= 4) {
    // Span ends are inclusive, as in the twelve-item form: a screen 1920 wide at x = 0 ends at
    // 1919.
    const long lastX = screen.x + screen.width - 1, lastY = screen.y + screen.height - 1;
    s = Strut{items[0], items[1], items[2], items[3], screen.y, lastY,
              screen.y, lastY,    screen.x, lastX,    screen.x, lastX};
  } else {
    return std::nullopt;
  }
  // A reservation beyond the screen, or a span that runs backwards, is noise.
  for (long edge : {s.left, s.right})
    if (edge < 0 || edge > screen.width) return std::nullopt;
  for (long edge : {s.top, s.bottom})
    if (edge < 0 || edge > screen.height) return std::nullopt;
  // Unused edges are checked as well; their usual span of 0 to 0 passes.
  for (auto [start, end] : {std::pair{s.leftStartY, s.leftEndY}, std::pair{s.rightStartY, s.rightEndY},
                            std::pair{s.topStartX, s.topEndX}, std::pair{s.bottomStartX, s.bottomEndX}})
    if (start < 0 || end < start) return std::nullopt;
  return s;
}

Rect ChosenMonitor(const ScreenLayout& layout) {
  const Monitor* chosen = nullptr;
  for (const Monitor& m : layout.monitors)
    if (m.primary) {
      chosen = &m;
      break;
    }
  if (!chosen && !layout.monitors.empty()) chosen = &layout.monitors.front();
  if (!chosen) return layout.screen;
  // Clipped to the screen, so callers never get a part that is not shown.
  const Rect shown = Intersect(chosen->area, layout.screen);
  return shown.Empty() ? layout.screen : shown;
}

Rect MonitorWorkArea(const ScreenLayout& layout) {
  const Rect monitor = ChosenMonitor(layout);
  // A work area replaces the struts altogether; they are not subtracted from it as well.
  if (layout.workArea) {
    Rect area = Intersect(*layout.workArea, layout.screen);
    if (area.Empty()) area = layout.screen;
    const Rect part = Intersect(monitor, area);
    return part.Empty() ? monitor : part;
  }
  const Rect& sc = layout.screen;
  // Right and bottom struts count from the screen's far edges, not the monitor's.
  const long right = sc.x + sc.width, bottom = sc.y + sc.height;
  Rect area = monitor;
  // Each cut works on what the earlier ones left. Docks sharing an edge do not add up: bottom
  // struts of 30 and 40 on a 1080-high screen leave 1040 rows in either order.
  for (const Strut& s : layout.struts) {
    if (s.left > 0) area = TakeAway(area, Span(sc.x, s.leftStartY, sc.x + s.left, s.leftEndY + 1), 0);
    if (s.right > 0) area = TakeAway(area, Span(right - s.right, s.rightStartY, right, s.rightEndY + 1), 1);
    if (s.top > 0) area = TakeAway(area, Span(s.topStartX, sc.y, s.topEndX + 1, sc.y + s.top), 2);
    if (s.bottom > 0) area = TakeAway(area, Span(s.bottomStartX, bottom - s.bottom, s.bottomEndX + 1, bottom), 3);
  }
  return area;
}

ScaleChoice ScaleFromSettings(const char* gdkScale, const std::optional<std::string>& resources) {
  ScaleChoice choice;
  // An empty GDK_SCALE counts as unset and gives no warning.
  if (gdkScale && *gdkScale) {
    // As written: " 2" is not the number GDK itself would take.
    const std::optional<long> v = WholeNumber(gdkScale);
    if (v && *v > 0) {
      choice.scale = static_cast<int>(std::min<long>(*v, kMaxScale));
      return choice;
    }
    // No return here: Xft.dpi may still set the scale, and the warning stays with the result.
    choice.warning = std::string("GDK_SCALE \"") + gdkScale + "\" is not a positive whole number; it is ignored";
  }
  if (!resources) return choice;
  const std::optional<std::string> dpi = Resource(*resources, "Xft.dpi");
  if (!dpi) return choice;
  const std::optional<double> value = Number(*dpi);
  // The range also bounds the conversion to long below, since 9600 / 96 is 100.
  if (!value || *value < kMinDpi || *value > kMaxDpi) {
    if (choice.warning.empty()) choice.warning = "Xft.dpi \"" + *dpi + "\" is not a screen density; the scale stays 1";
    return choice;
  }
  // 144 gives 1.5 + 0.5 and so 2, while 143 stays at 1. A density of 40 rounds to 0, which the
  // clamp lifts to 1.
  const long rounded = static_cast<long>(std::floor(*value / 96.0 + 0.5));
  choice.scale = static_cast<int>(std::clamp<long>(rounded, 1, kMaxScale));
  return choice;
}

FrameExtents ExtentsAround(const Rect& client, const Rect& frame) {
  const FrameExtents e{client.x - frame.x, frame.x + frame.width - (client.x + client.width), client.y - frame.y,
                       frame.y + frame.height - (client.y + client.height)};
  // One negative side discards all four, so a caller never gets a partly valid set.
  if (e.left < 0 || e.right < 0 || e.top < 0 || e.bottom < 0) return FrameExtents{};
  return e;
}

int ScaleThatFits(int wanted, const Rect& area, long x, long y, long cx, long cy, const FrameExtents& extents) {
  // For an 800 x 500 client at x = y = 0 in a 1920 x 1040 area with 30 above it, scale 3 needs
  // 2400 columns and fails; scale 2 needs 1600 by 1030 and fits.
  auto fits = [&](long s) {
    return (x + cx) * s + extents.left + extents.right <= area.width &&
           (y + cy) * s + extents.top + extents.bottom <= area.height;
  };
  int s = std::clamp(wanted, 1, kMaxScale);
  while (s > 1 && !fits(s)) --s;
  return s;
}

Rect ClientRect(const Rect& area, long x, long y, long cx, long cy, int scale) {
  const long width = cx * scale, height = cy * scale;
  // Turns the distance from the bottom into X's top-down y: with area.y = 0, height 1040, y = 10,
  // cy = 500 and scale 2, the top is 1040 - 20 - 1000 = 20.
  return Rect{area.x + x * scale, area.y + area.height - y * scale - height, width, height};
}

Rect CorrectedRequest(const Rect& asked, const Rect& client, const Rect& frame) {
  const long askedBottom = asked.y + asked.height, frameBottom = frame.y + frame.height;
  if (frame.x == asked.x && frameBottom == askedBottom) return asked;
  // If x = 100 was asked for and the frame came to 98 with the client at 100, the new request is
  // 102. The size stays as asked, whatever the client has now.
  return Rect{client.x + asked.x - frame.x, client.y + askedBottom - frameBottom, asked.width, asked.height};
}

}  // namespace kalorvik::pm::x11
