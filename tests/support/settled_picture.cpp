/*
 * Reads a window's pixels through Xlib, polls such grabs until the picture stops changing, and
 * encodes the result with gd. The steps meet only in Picture, so the polling takes its grab from
 * the caller and needs no display of its own.
 */
#include "settled_picture.h"

#include <X11/Xutil.h>
#include <gd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace kalorvik::testing {

std::optional<Picture> GrabWindow(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Picture picture{a.width, a.height, {}};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // The masks drop what lies outside the colour bits: with 0xff0000, 0xff00 and 0xff, a pixel
      // 0xff336699 becomes 0x336699.
      picture.pixels.push_back(static_cast<int>(((p & image->red_mask) >> 16 << 16) |
                                                ((p & image->green_mask) >> 8 << 8) | (p & image->blue_mask)));
    }
  XDestroyImage(image);
  return picture;
}

std::optional<Picture> SettledPicture(const std::function<std::optional<Picture>()>& grab) {
  // Polled: nothing tells a client that another's picture is final.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<Picture> last;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<Picture> now = grab();
    // Two empty grabs never count as settled. Equal widths and equal pixel counts make the heights
    // equal too.
    if (now && last && now->width == last->width && now->pixels == last->pixels) return now;
    last = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return std::nullopt;
}

bool WritePng(const Picture& picture, const char* path) {
  gdImagePtr image = gdImageCreateTrueColor(picture.width, picture.height);
  if (image == nullptr) return false;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      gdImageSetPixel(image, x, y, picture.pixels[static_cast<std::size_t>(y) * picture.width + x]);
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    gdImageDestroy(image);
    return false;
  }
  gdImagePngEx(image, out, 9);
  gdImageDestroy(image);
  // Buffered bytes may be written only here, so a full disk can show up as a failing close.
  return std::fclose(out) == 0;
}

}  // namespace kalorvik::testing
