// The wayland driver under a weston of the test's own, which draws no
// decoration: a window large enough for libdecor's frame gets it, drawn on
// subsurfaces around the unchanged content (the program's own window is
// narrower, and the end-to-end tests show it undecorated).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pm_fixture.h"
#include "program_process.h"
#include "scratch_directory.h"
#include "wait_for.h"
#include "wayland_compositor.h"
#include "wayland_decor.h"

namespace {

using kalorvik::testing::Compositor;
using kalorvik::testing::WaitFor;

class WaylandDriverTest : public PmTest {
 protected:
  void SetUp() override {
    if (!*WESTON_PROGRAM || !*WESTON_DEBUG_PROGRAM) GTEST_SKIP() << "no weston (and weston-debug) to run under";
    ASSERT_TRUE(weston_.StartWeston(scratch_.Path(), WESTON_PROGRAM));
    // By its path: the runtime directory may be the compositor user's.
    setenv("WAYLAND_DISPLAY", (weston_.RuntimeDir() / weston_.Socket()).c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("KALORVIK_DRIVER");
    ASSERT_NO_FATAL_FAILURE(SetUpOnDriver("wayland"));
  }
  void TearDown() override {
    kalorvik::pmtest::Reset();
    unsetenv("WAYLAND_DISPLAY");
  }

  // Lets the platform's loop handle what the compositor sent.
  void Pump(HWND frame) {
    usleep(20 * 1000);
    WinPostMsg(frame, WM_NULL, nullptr, nullptr);
    QMSG q;
    WinGetMsg(hab, &q, NULLHANDLE, 0, 0);
  }

  // A grey picture the window's size: a surface without a buffer is not shown.
  void Paint(HWND client, LONG cx, LONG cy) {
    SIZEL none{0, 0};
    HPS hps = GpiCreatePS(hab, WinOpenWindowDC(client), &none, PU_PELS | GPIA_ASSOC);
    HDC hdcMem = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    HPS hpsMem = GpiCreatePS(hab, hdcMem, &none, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    std::vector<BYTE> pixels(static_cast<std::size_t>(cx * 3 * cy), 0x80);
    BITMAPINFOHEADER2 h{
        64, static_cast<ULONG>(cx), static_cast<ULONG>(cy), 1, 24, 0, 0, 70, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    HBITMAP hbm = GpiCreateBitmap(hpsMem, &h, CBM_INIT, pixels.data(), reinterpret_cast<PBITMAPINFO2>(&h));
    ASSERT_NE(hbm, NULLHANDLE);
    GpiSetBitmap(hpsMem, hbm);
    POINTL pts[3] = {{0, 0}, {cx, cy}, {0, 0}};
    ASSERT_EQ(GpiBitBlt(hps, hpsMem, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    GpiSetBitmap(hpsMem, NULLHANDLE);
  }

  kalorvik::testing::ScratchDirectory scratch_{"kalorvik-wl-driver"};
  Compositor weston_;
};

TEST_F(WaylandDriverTest, AWindowLargeEnoughForLibdecorsFrameIsFramedAndKeepsItsSize) {
  constexpr int kWidth = 2 * kalorvik::pm::wl::kDecoratedMinWidth, kHeight = 2 * kalorvik::pm::wl::kDecoratedMinHeight;
  HWND client = NULLHANDLE;
  const HWND frame = CreateFrame(0, &client);
  ASSERT_NE(frame, NULLHANDLE);
  WinSetWindowPos(frame, HWND_TOP, 0, 0, kWidth, kHeight, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  Paint(client, kWidth, kHeight);
  const std::string pid = std::to_string(getpid());
  const std::regex toplevel("role xdg_toplevel, PID " + pid +
                            R"(, [^\n]*top-level window '58' of kalorvik[^\n]*\n\s*position: \((-?\d+), (-?\d+)\) )"
                            R"(-> \((-?\d+), (-?\d+)\))");
  const std::string subsurface = "role wl_subsurface, PID " + pid + ",";
  std::string scene;
  std::smatch at;
  ASSERT_TRUE(WaitFor([&] {
    Pump(frame);
    scene = weston_.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"}).value_or("");
    return std::regex_search(scene, at, toplevel) && scene.find(subsurface) != std::string::npos;
  })) << "PID "
      << pid << "\n"
      << scene;
  // The toplevel's view is the content, the frame's subsurfaces around it.
  EXPECT_EQ(std::stoi(at[3]) - std::stoi(at[1]), kWidth) << at[0];
  EXPECT_EQ(std::stoi(at[4]) - std::stoi(at[2]), kHeight) << at[0];
  const std::string maps = kalorvik::testing::ReadFile("/proc/self/maps");
  EXPECT_NE(maps.find("libdecor-0.so"), std::string::npos);
  EXPECT_NE(maps.find("/plugins-1/"), std::string::npos) << "no libdecor plugin loaded";
  // The title goes through the frame.
  WinSetWindowText(frame, "52");
  EXPECT_TRUE(WaitFor([&] {
    Pump(frame);
    scene = weston_.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"}).value_or("");
    return scene.find("top-level window '52' of kalorvik") != std::string::npos;
  })) << scene;
  WinDestroyWindow(frame);
}

}  // namespace
