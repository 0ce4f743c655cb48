// Writes the picture of a program's window on an X server as a PNG, once the
// window is mapped and its content has settled (two grabs in a row alike),
// for the README's screenshot.
//   kalorvik_window_picture DISPLAY TITLE OUT.png
#include <cstdio>
#include <optional>

#include "settled_picture.h"
#include "x_windows.h"

using kalorvik::testing::Picture;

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
  // A window of one colour has not drawn yet.
  const std::optional<Picture> picture = kalorvik::testing::SettledPicture([&]() -> std::optional<Picture> {
    const Window w = kalorvik::testing::MappedTopLevel(d, argv[2]);
    std::optional<Picture> now = w ? kalorvik::testing::GrabWindow(d, w) : std::optional<Picture>();
    if (!now || now->pixels.empty()) return std::nullopt;
    for (int p : now->pixels)
      if (p != now->pixels.front()) return now;
    return std::nullopt;
  });
  if (!picture) {
    std::fprintf(stderr, "kalorvik_window_picture: no settled window titled \"%s\"\n", argv[2]);
    return 1;
  }
  if (!kalorvik::testing::WritePng(*picture, argv[3])) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
