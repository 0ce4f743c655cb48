// The status item in a real panel: waybar's tray (its own watcher and host)
// under sway headless, read back from grim's screenshots: the digits on the
// level's colour are in the bar, and with KALORVIK_TRAY=off nothing is.
#include <gtest/gtest.h>

#include <gd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "log_lines.h"
#include "notification_server.h"
#include "program_run.h"
#include "wayland_compositor.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::Compositor;
using kalorvik::testing::HandOver;
using kalorvik::testing::WaitFor;

constexpr int kBarHeight = 30;
constexpr int kIconSize = 22;

struct Image {
  gdImagePtr image = nullptr;
  ~Image() {
    if (image) gdImageDestroy(image);
  }
  std::uint32_t At(int x, int y) const {
    return static_cast<std::uint32_t>(gdImageGetTrueColorPixel(image, x, y)) & 0xFFFFFF;
  }
};

std::unique_ptr<Image> Screenshot(const Compositor& sway, const fs::path& png) {
  std::error_code ec;
  fs::remove(png, ec);
  if (!sway.Tool({GRIM_PROGRAM, png.string()})) return nullptr;
  FILE* f = std::fopen(png.c_str(), "rb");
  if (!f) return nullptr;
  auto shot = std::make_unique<Image>();
  shot->image = gdImageCreateFromPng(f);
  std::fclose(f);
  return shot->image ? std::move(shot) : nullptr;
}

// Whether the bar shows the icon of a level: a block of its background with
// digits of its colour on it. waybar scales the pixmap it picks to its icon
// size, so the digits' edges blend; the pixmaps themselves are checked over
// the bus elsewhere.
bool BarShows(const Image& shot, std::uint32_t background, std::uint32_t digits) {
  int ground = 0, ink = 0;
  for (int y = 0; y < kBarHeight; ++y)
    for (int x = 0; x < gdImageSX(shot.image); ++x) {
      ground += shot.At(x, y) == background;
      ink += shot.At(x, y) == digits;
    }
  return ground >= kIconSize * kIconSize / 4 && ink >= 2 * kIconSize;
}

// Any pixel of the normal background in the bar.
bool BarHasIconColour(const Image& shot) {
  for (int y = 0; y < kBarHeight; ++y)
    for (int x = 0; x < gdImageSX(shot.image); ++x)
      if (shot.At(x, y) == 0xFFF0F0) return true;
  return false;
}

TEST(TrayWaybarE2eTest, TheDegreesShowInWaybarsTray) {
  if (!*WAYBAR_PROGRAM || !*GRIM_PROGRAM) GTEST_SKIP() << "no waybar or grim";
  kalorvik::testing::ProgramRun run("kalorvik-waybar");
  run.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}}, "\\_TZ_.THM0");
  Compositor sway;
  if (!sway.StartSway(run.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 640x480\n")) GTEST_SKIP() << "no sway";
  const fs::path busDir = run.Dir() / "bus";
  fs::create_directories(busDir);
  HandOver(busDir);
  kalorvik::testing::PrivateSessionBus bus;
  if (!bus.Start(busDir, sway.AsItsUser())) GTEST_SKIP() << "no dbus-daemon to run a session bus";

  const fs::path bar = run.Dir() / "waybar";
  fs::create_directories(bar);
  std::ofstream(bar / "config") << R"({"layer": "top", "position": "top", "height": 30,
    "modules-left": [], "modules-center": [], "modules-right": ["tray"],
    "tray": {"icon-size": 22, "spacing": 4}})";
  std::ofstream(bar / "style.css") << "* { border: none; font-size: 12px; }\n"
                                      "window#waybar { background: #000000; }\n";
  HandOver(bar);
  std::vector<std::string> env = sway.ClientEnvironment();
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
  env.push_back("HOME=" + bar.string());
  // This waybar sometimes dies of an exception while it sets up its
  // outputs, before any tray item: it is started again, and the item
  // follows the new watcher.
  std::unique_ptr<kalorvik::testing::Child> waybar;
  const auto barRunning = [&] {
    if (!waybar || !waybar->Running())
      waybar = std::make_unique<kalorvik::testing::Child>(
          std::vector<std::string>{WAYBAR_PROGRAM, "-c", (bar / "config").string(), "-s", (bar / "style.css").string()},
          kalorvik::testing::Environment(env), bar, bar / "waybar.out", bar / "waybar.err", -1, sway.AsItsUser());
    return true;
  };
  const fs::path png = run.Dir() / "bar.png";
  // The bar is up when its black shows at the top.
  ASSERT_TRUE(WaitFor([&] {
    const auto shot = barRunning() ? Screenshot(sway, png) : nullptr;
    return shot && shot->At(320, 2) == 0x000000;
  })) << kalorvik::testing::ReadFile(bar / "waybar.err");

  HandOver(run.Dir());
  HandOver(fs::path(run.Tree().Root()).parent_path());
  const std::vector<std::string> programEnv = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "KALORVIK_DRIVER=headless"};
  std::vector<std::string> offEnv = programEnv;
  offEnv.push_back("KALORVIK_TRAY=off");
  run.Start({.env = offEnv, .beforeExec = sway.AsItsUser()});
  ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run.LogPath(), 3)) << run.Stderr();
  {
    const auto shot = Screenshot(sway, png);
    ASSERT_TRUE(shot);
    EXPECT_FALSE(BarHasIconColour(*shot)) << "KALORVIK_TRAY=off: nothing in the tray";
  }
  run.Stop();

  run.Start({.env = programEnv, .beforeExec = sway.AsItsUser()});
  EXPECT_TRUE(WaitFor([&] {
    const auto shot = barRunning() ? Screenshot(sway, png) : nullptr;
    return shot && BarShows(*shot, 0xFFF0F0, 0x404030);
  })) << "no 45 in the tray\n"
      << kalorvik::testing::ReadFile(bar / "waybar.err") << run.Stderr();
  run.Tree().SetZoneFile(0, "temp", "101000\n");
  EXPECT_TRUE(WaitFor([&] {
    const auto shot = barRunning() ? Screenshot(sway, png) : nullptr;
    return shot && BarShows(*shot, 0xF04040, 0xFFFFFF);
  })) << "no 101 on red in the tray\n"
      << run.Stderr();
}

}  // namespace
