// Writes the picture of a program's window on an X server as a PNG, once the
// window is mapped and its content has settled (two grabs in a row alike),
// for the README's screenshot.
//   kalorvik_window_picture DISPLAY TITLE OUT.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "x_windows.h"

namespace {

// The window's pixels as 0xRRGGBB, row by row from the top; empty when it
// cannot be read.
std::vector<int> Grab(Display* d, Window w, int* width, int* height) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return {};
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
    std::fprintf(stderr, "usage: kalorvik_window_picture DISPLAY TITLE OUT.png\n");
    return 2;
  }
  Display* d = XOpenDisplay(argv[1]);
  if (d == nullptr) {
    std::fprintf(stderr, "kalorvik_window_picture: cannot open display %s\n", argv[1]);
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<int> last, now;
  int width = 0, height = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const Window w = kalorvik::testing::MappedTopLevel(d, argv[2])) {
      now = Grab(d, w, &width, &height);
      bool uniform = true;
      for (int p : now) uniform = uniform && p == now.front();
      if (!now.empty() && !uniform && now == last) break;
      last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (now.empty() || now != last) {
    std::fprintf(stderr, "kalorvik_window_picture: no settled window titled \"%s\"\n", argv[2]);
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
