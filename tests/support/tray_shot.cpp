// Writes the picture of trayer's panel with the x11 driver's tray icon in it
// as a PNG, once the icon is docked and the panel has settled (two grabs in
// a row alike), for the README's screenshot.
//   kalorvik_tray_shot DISPLAY TEXT OUT.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display_driver.h"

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

// The window's pixels as 0xRRGGBB, row by row from the top; empty when it
// cannot be read or shows no icon yet.
std::vector<int> Grab(Display* d, Window w, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < a.height) return {};
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<int> pixels;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels.push_back(static_cast<int>(((p & image->red_mask) >> 16 << 16) | ((p & image->green_mask) >> 8 << 8) |
                                        (p & image->blue_mask)));
    }
  XDestroyImage(image);
  *width = a.width;
  *height = a.height;
  return pixels;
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<int> last, now;
  int width = 0, height = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    driver->PumpEvents(sink);
    if (const Window w = Panel(d)) {
      now = Grab(d, w, &width, &height);
      if (!now.empty() && now == last) break;
      last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (now.empty() || now != last) {
    std::fprintf(stderr, "kalorvik_tray_shot: no settled tray with the icon\n");
    return 1;
  }
  gdImagePtr image = gdImageCreateTrueColor(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) gdImageSetPixel(image, x, y, now[static_cast<std::size_t>(y) * width + x]);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  gdImagePngEx(image, out, 9);
  gdImageDestroy(image);
  return std::fclose(out) == 0 ? 0 : 1;
}
