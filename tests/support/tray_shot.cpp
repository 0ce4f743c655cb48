// Writes the picture of trayer's panel with the x11 driver's tray icon in it
// as a PNG, once the icon is docked and the panel has settled (two grabs in
// a row alike), for the README's screenshot.
//   kalorvik_tray_shot DISPLAY TEXT OUT.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "display_driver.h"
#include "settled_picture.h"

namespace {

struct NoSink : kalorvik::pm::DriverSink {
  void CloseRequested(HWND) override {}
  void DisplayLost() override {}
};

// trayer's panel: WM_CLASS "panel", "trayer".
Window Panel(Display* d) {
  Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(d, children[i], &hint)) continue;
    if (std::strcmp(hint.res_name, "panel") == 0 && std::strcmp(hint.res_class, "trayer") == 0) found = children[i];
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kalorvik_tray_shot DISPLAY TEXT OUT.png\n");
    return 2;
  }
  Display* d = XOpenDisplay(argv[1]);
  std::unique_ptr<kalorvik::pm::DisplayDriver> driver = kalorvik::pm::CreateX11Driver(argv[1]);
  if (d == nullptr || driver == nullptr) {
    std::fprintf(stderr, "kalorvik_tray_shot: cannot open display %s\n", argv[1]);
    return 1;
  }
  driver->ShowTrayIcon({argv[2], kalorvik::tray::Level::kNormal});
  NoSink sink;
  using kalorvik::testing::Picture;
  // A panel narrower than high shows no icon yet.
  const std::optional<Picture> picture = kalorvik::testing::SettledPicture([&]() -> std::optional<Picture> {
    driver->PumpEvents(sink);
    const Window w = Panel(d);
    std::optional<Picture> now = w ? kalorvik::testing::GrabWindow(d, w) : std::optional<Picture>();
    if (!now || now->width < now->height) return std::nullopt;
    return now;
  });
  if (!picture) {
    std::fprintf(stderr, "kalorvik_tray_shot: no settled tray with the icon\n");
    return 1;
  }
  if (!kalorvik::testing::WritePng(*picture, argv[3])) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
