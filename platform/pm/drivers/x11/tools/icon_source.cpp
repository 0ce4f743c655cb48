// Build-time tool: turns the installed icon PNGs into the C++ source of the
// window's _NET_WM_ICON property, so the task bar shows the same artwork
// without the program reading files at run time.
//   kalorvik_icon_source OUTPUT.cpp SIZE=ICON.png...
#include <gd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// libgd's alpha runs from 0 (opaque) to 127 (transparent); EWMH wants 0-255
// with 255 opaque.
unsigned long Argb(int gdColour) {
  const unsigned alpha = static_cast<unsigned>(((gdAlphaMax - gdTrueColorGetAlpha(gdColour)) * 255 + 63) / gdAlphaMax);
  return static_cast<unsigned long>(alpha) << 24 | static_cast<unsigned long>(gdTrueColorGetRed(gdColour)) << 16 |
         static_cast<unsigned long>(gdTrueColorGetGreen(gdColour)) << 8 |
         static_cast<unsigned long>(gdTrueColorGetBlue(gdColour));
}

// The icon at exactly `size` pixels: as drawn when it is that size, scaled otherwise.
gdImagePtr Load(const char* path, int size) {
  std::FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return nullptr;
  gdImagePtr png = gdImageCreateFromPng(in);
  std::fclose(in);
  if (png == nullptr || (gdImageSX(png) == size && gdImageSY(png) == size && gdImageTrueColor(png))) return png;
  gdImagePtr scaled = gdImageCreateTrueColor(size, size);
  if (scaled != nullptr) {
    gdImageAlphaBlending(scaled, 0);
    gdImageSaveAlpha(scaled, 1);
    gdImageCopyResampled(scaled, png, 0, 0, 0, 0, size, size, gdImageSX(png), gdImageSY(png));
  }
  gdImageDestroy(png);
  return scaled;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp SIZE=ICON.png...\n", argv[0]);
    return 2;
  }
  std::vector<unsigned long> property;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    const int size = eq == std::string::npos ? 0 : std::atoi(arg.substr(0, eq).c_str());
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "%s: %s is not SIZE=ICON.png\n", argv[0], argv[i]);
      return 2;
    }
    const std::string path = arg.substr(eq + 1);
    gdImagePtr icon = Load(path.c_str(), size);
    if (icon == nullptr) {
      std::fprintf(stderr, "%s: cannot read the PNG image %s\n", argv[0], path.c_str());
      return 1;
    }
    property.push_back(static_cast<unsigned long>(size));
    property.push_back(static_cast<unsigned long>(size));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) property.push_back(Argb(gdImageGetTrueColorPixel(icon, x, y)));
    gdImageDestroy(icon);
  }

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Generated at build time from the installed icons by kalorvik_icon_source.\n"
               "#include \"x11_icon.h\"\n\nnamespace kalorvik::pm::x11 {\n\nconst unsigned long kIconProperty[] = {");
  for (std::size_t i = 0; i < property.size(); ++i)
    std::fprintf(out, "%s0x%08lx,", i % 8 == 0 ? "\n    " : " ", property[i]);
  std::fprintf(out, "\n};\nconst int kIconPropertyLength = %zu;\n\n}  // namespace kalorvik::pm::x11\n",
               property.size());
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
