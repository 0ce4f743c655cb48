// The program on an 8-bit PseudoColor screen: the picture goes through
// colour cells, so the mercury is red as on a TrueColor screen, and one
// SIGTERM ends it with status 0.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "program_run.h"
#include "window_geometry.h"
#include "x_windows.h"

namespace {

using kalorvik::testing::MappedTopLevel;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::WaitFor;

TEST(ScreenDepthE2eTest, OnAnEightBitPseudoColorScreenTheMercuryIsRed) {
  kalorvik::testing::ProgramRun run("kalorvik-depth");
  run.Tree().AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}}, "\\_TZ_.THM0");

  PrivateXServer x;
  if (!x.Start(run.Dir(), XVFB_PROGRAM, 640, 480, 8)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  ASSERT_EQ(DefaultVisual(d, DefaultScreen(d))->c_class, PseudoColor);
  run.Start({.env = {"DISPLAY=" + x.Name()}});

  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = MappedTopLevel(d, "40")) != 0; })) << run.Stderr();
  // Mercury in columns 15 to 17 from picture row 6 to 68; the window's bottom
  // row is picture row 0.
  const Colormap colormap = DefaultColormap(d, DefaultScreen(d));
  auto shown = [&](int x, int row) {
    XImage* image = XGetImage(d, w, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return 0ul;
    XColor c{};
    c.pixel = XGetPixel(image, x, kWindowHeight - 1 - row);
    XDestroyImage(image);
    XQueryColor(d, colormap, &c);
    return static_cast<unsigned long>((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
  };
  EXPECT_TRUE(WaitFor([&] { return shown(16, 30) == 0xFF2020; })) << std::hex << shown(16, 30);
  for (int row : {6, 68}) EXPECT_EQ(shown(16, row), 0xFF2020u) << "row " << row;
  // The passive marker green, the critical one red.
  const unsigned long passive = shown(2, 30), critical = shown(2, 38);
  EXPECT_GT((passive >> 8) & 0xFF, ((passive >> 16) & 0xFF) + 64) << std::hex << passive;
  EXPECT_GT((critical >> 16) & 0xFF, ((critical >> 8) & 0xFF) + 64) << std::hex << critical;
  EXPECT_NE(shown(16, 75), 0xFF2020u) << "above the mercury";

  ASSERT_TRUE(run.Program().Running()) << run.Stderr();
  const std::optional<int> status = run.Signal(SIGTERM);
  ASSERT_TRUE(status.has_value()) << "still running after one SIGTERM";
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // The zone is past its trip, and the test has no session bus to notify on.
  EXPECT_EQ(run.Stderr(), "kalorvik: no desktop notification: no session bus\n")
      << "nothing else to say on a screen it can draw on";
}

}  // namespace
