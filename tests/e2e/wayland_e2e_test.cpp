// The program under Wayland compositors of the test's own, run as a user
// runs it: a layer surface at the output's lower-left corner under sway
// (read back with grim screenshots, also at output scale 2), the surface's
// close when no output is left (a nested sway whose output windows go
// away), and an xdg-shell toplevel under weston, which has no layer shell
// (read back from weston's scene graph), and under mutter without X, both
// undecorated: the window is narrower than libdecor's frame.
#include <gd.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "log_lines.h"
#include "program_run.h"
#include "thermometer_drawing.h"
#include "window_geometry.h"
#include "wayland_compositor.h"
#include "window_geometry.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;

using namespace kalorvik::testing;

// A screenshot as a true-colour libgd image.
struct Shot {
  gdImagePtr image = nullptr;
  ~Shot() {
    if (image) gdImageDestroy(image);
  }
  int Width() const { return gdImageSX(image); }
  int Height() const { return gdImageSY(image); }
  std::uint32_t At(int x, int y) const {
    return static_cast<std::uint32_t>(gdImageGetTrueColorPixel(image, x, y)) & 0xFFFFFF;
  }
};

std::unique_ptr<Shot> LoadPng(const fs::path& png) {
  FILE* f = std::fopen(png.c_str(), "rb");
  if (!f) return nullptr;
  auto shot = std::make_unique<Shot>();
  shot->image = gdImageCreateFromPng(f);
  std::fclose(f);
  if (!shot->image) return nullptr;
  return shot;
}

// weston-screenshooter writes wayland-screenshot-<time>.png where it runs:
// the compositor's directory.
std::unique_ptr<Shot> WestonScreenshot(const Compositor& weston) {
  const fs::path dir = weston.RuntimeDir().parent_path();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind("wayland-screenshot", 0) == 0) fs::remove(e.path(), ec);
  if (!weston.Tool({WESTON_SCREENSHOOTER_PROGRAM})) return nullptr;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind("wayland-screenshot", 0) == 0) return LoadPng(e.path());
  return nullptr;
}

std::unique_ptr<Shot> Screenshot(const Compositor& c, const fs::path& png) {
  std::error_code ec;
  fs::remove(png, ec);
  if (!c.Tool({GRIM_PROGRAM, png.string()})) return nullptr;
  return LoadPng(png);
}

class WaylandE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}},
                        "\\_TZ_.THM0");
    // The diagram's picture for these readings, bottom row first.
    expected_.resize((kWindowHeight + 1 + 2) * kRowPixels * 3 + 4);
    DrawThermometer(expected_.data(), kWindowWidth + 1, kWindowHeight, 39.5, 32, 30);
  }

  std::uint32_t Expected(int x, int row) const {
    const unsigned char* p = &expected_[3 * (row * kRowPixels + x)];
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  }

  // The program on `c`'s display, as the compositor's user.
  void StartOn(const Compositor& c, std::vector<std::string> env = {}) {
    HandOver(run_.Dir());
    HandOver(fs::path(run_.Tree().Root()).parent_path());
    for (const std::string& v : c.ClientEnvironment()) env.push_back(v);
    run_.Start({.env = env, .beforeExec = c.AsItsUser()});
  }

  // The thermometer in the screenshot with its lower-left corner at device
  // pixel (left, bottom) from the screenshot's lower-left, each pixel s x s;
  // `why` says the first difference.
  bool ShowsThermometer(const Shot& shot, int left, int bottom, int s, std::string* why) const {
    const int top = shot.Height() - bottom - kWindowHeight * s;
    if (top < 0 || left < 1 || left + kWindowWidth * s > shot.Width()) return false;
    for (int row = 0; row < kWindowHeight; ++row)
      for (int x = 0; x < kWindowWidth; ++x)
        for (int dy = 0; dy < s; ++dy)
          for (int dx = 0; dx < s; ++dx) {
            const int sx = left + x * s + dx, sy = top + (kWindowHeight - 1 - row) * s + dy;
            if (shot.At(sx, sy) == Expected(x, row)) continue;
            if (why) {
              char text[128];
              std::snprintf(text, sizeof text, "picture (%d, %d) at screen (%d, %d): %06x, want %06x", x, row, sx, sy,
                            shot.At(sx, sy), Expected(x, row));
              *why = text;
            }
            return false;
          }
    // Just outside, left and below, the desktop shows, as in the corner.
    const std::uint32_t desktop = shot.At(0, shot.Height() - 1);
    if (shot.At(left - 1, top + kWindowHeight / 2 * s) != desktop || shot.At(left, shot.Height() - bottom) != desktop) {
      if (why) *why = "the picture reaches beyond its corner";
      return false;
    }
    return true;
  }

  void WaitForThermometer(const Compositor& c, int left, int bottom, int s) {
    const fs::path png = c.RuntimeDir().parent_path() / "shot.png";
    std::string why = "no screenshot";
    const bool shown = WaitFor([&] {
      const auto shot = Screenshot(c, png);
      return shot && ShowsThermometer(*shot, left, bottom, s, &why);
    });
    ASSERT_TRUE(shown) << why << "\n" << run_.Stderr();
  }

  // After the end: whole log lines, the report, and no fall back to headless.
  void ExpectLogAndReport() {
    const LogLines log = ReadLog(run_.LogPath());
    EXPECT_TRUE(kalorvik::testing::WellFormed(log));
    EXPECT_FALSE(log.lines.empty()) << "no log line";
    EXPECT_NE(run_.Stdout().find("Thermal zone \"THM0\"\n"), std::string::npos) << run_.Stdout();
    EXPECT_EQ(run_.Stderr().find("without a window"), std::string::npos) << run_.Stderr();
  }

  // The driver's own lines on standard error.
  std::vector<std::string> DriverLines() const {
    std::vector<std::string> found;
    std::istringstream err(run_.Stderr());
    for (std::string line; std::getline(err, line);)
      if (line.find(": wayland: ") != std::string::npos) found.push_back(line);
    return found;
  }

  static constexpr int kRowPixels = 64;
  kalorvik::testing::ProgramRun run_{"kalorvik-wayland"};
  std::vector<unsigned char> expected_;
};

TEST_F(WaylandE2eTest, UnderSwayTheLayerSurfaceSitsAtItsPlaceFromTheLowerLeftCorner) {
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 640x480\n"))
    GTEST_SKIP() << "no sway to run under";
  if (!*GRIM_PROGRAM) GTEST_SKIP() << "no grim to take screenshots";
  StartOn(sway);
  WaitForThermometer(sway, kWindowX, kWindowY, 1);
  // The layout's red mercury in columns 15 to 17, up to row 68 at 39.5 degrees.
  for (int row : {6, 30, 68}) EXPECT_EQ(Expected(16, row), 0xFF2020u) << "row " << row;
  EXPECT_NE(Expected(16, 75), 0xFF2020u);
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2));
  // The client library is the compositor's, opened when the driver was chosen.
  const std::string maps = kalorvik::testing::ReadFile("/proc/" + std::to_string(run_.Program().pid()) + "/maps");
  EXPECT_NE(maps.find("libwayland-client"), std::string::npos);
  EXPECT_EQ(maps.find("libX11"), std::string::npos);
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();
}

TEST_F(WaylandE2eTest, UnderSwayWithXWaylandAroundTheLayerSurfaceIsStillChosenUnlessX11IsAskedFor) {
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 640x480\n"))
    GTEST_SKIP() << "no sway to run under";
  if (!*GRIM_PROGRAM) GTEST_SKIP() << "no grim to take screenshots";
  // An X server that answers stands in for XWayland: sway would not keep
  // an X window's place, so the layer surface serves it.
  PrivateXServer x;
  if (!x.Start(run_.Dir() / "run", XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  StartOn(sway, {"DISPLAY=" + x.Name()});
  WaitForThermometer(sway, kWindowX, kWindowY, 1);
  EXPECT_EQ(MappedTopLevel(x.Connection(), "40"), 0u);
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();

  // KALORVIK_DRIVER picks the x11 driver all the same.
  StartOn(sway, {"DISPLAY=" + x.Name(), "KALORVIK_DRIVER=x11"});
  EXPECT_TRUE(WaitFor([&] { return MappedTopLevel(x.Connection(), "40") != 0; })) << run_.Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();
}

TEST_F(WaylandE2eTest, ThePictureIsCommittedOnlyWhenItChanges) {
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 640x480\n"))
    GTEST_SKIP() << "no sway to run under";
  // libwayland's own trace of every request the program sends.
  StartOn(sway, {"WAYLAND_DEBUG=client"});
  auto commits = [&] {
    const std::string err = run_.Stderr();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = err.find(".commit()", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  ASSERT_TRUE(WaitForLog(run_.LogPath(), [&](const LogLines& log) { return log.lines.size() >= 2 && commits() >= 2; }))
      << run_.Stderr();
  const std::size_t settled = commits(), ticks = ReadLog(run_.LogPath()).lines.size();
  // Three more ticks of the same reading: the same picture, nothing sent.
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), ticks + 3));
  EXPECT_EQ(commits(), settled);
  run_.Tree().SetZoneFile(0, "temp", "52000\n");
  EXPECT_TRUE(WaitFor([&] { return commits() > settled; }));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();
}

TEST_F(WaylandE2eTest, AtOutputScaleTwoEachPixelIsTwoByTwo) {
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 1280x960 scale 2\n"))
    GTEST_SKIP() << "no sway to run under";
  if (!*GRIM_PROGRAM) GTEST_SKIP() << "no grim to take screenshots";
  StartOn(sway);
  // Its place in logical pixels is twice that in device pixels.
  WaitForThermometer(sway, 2 * kWindowX, 2 * kWindowY, 2);

  // Back to scale 1 while it runs: the picture follows.
  ASSERT_TRUE(sway.Swaymsg({"output", "HEADLESS-1", "scale", "1"}));
  WaitForThermometer(sway, kWindowX, kWindowY, 1);
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();
}

TEST_F(WaylandE2eTest, WhenItsOutputGoesTheSurfaceMovesToTheNextAndWithNoneLeftTheProgramEnds) {
  // sway's headless outputs cannot be turned off; a nested sway's outputs are
  // windows of the outer one, and closing such a window removes the output.
  Compositor outer, nested;
  if (!outer.StartSway(run_.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 1280x480\n"))
    GTEST_SKIP() << "no sway to run under";
  if (!*GRIM_PROGRAM) GTEST_SKIP() << "no grim to take screenshots";
  if (!nested.StartNestedSway(outer, SWAY_PROGRAM, 2)) GTEST_SKIP() << "sway does not run nested here";
  StartOn(nested);
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 1)) << run_.Stderr();

  // Which output it landed on: the nested sway's outputs side by side.
  const auto outputs = nested.Swaymsg({"-t", "get_outputs"});
  ASSERT_TRUE(outputs);
  const fs::path png = run_.Dir() / "nested.png";
  std::string first, why;
  ASSERT_TRUE(WaitFor([&] {
    const auto shot = Screenshot(nested, png);
    if (!shot) return false;
    // Each output is as wide as the screenshot's half.
    for (int k = 0; k < 2; ++k)
      if (ShowsThermometer(*shot, k * shot->Width() / 2 + kWindowX, kWindowY, 1, &why)) {
        first = k == 0 ? "WL-1" : "WL-2";
        return true;
      }
    return false;
  })) << why
      << "\n"
      << *outputs << run_.Stderr();

  ASSERT_TRUE(outer.Swaymsg({"[title=\"" + first + "\"] kill"}) ||
              outer.Swaymsg({"[title=\"wlroots - " + first + "\"] kill"}));
  ASSERT_TRUE(WaitFor([&] {
    const auto listed = nested.Swaymsg({"-t", "get_outputs"});
    return listed && listed->find("\"" + first + "\"") == std::string::npos;
  }));
  // Made again on the output that remains.
  ASSERT_TRUE(WaitFor([&] {
    const auto shot = Screenshot(nested, png);
    return shot && ShowsThermometer(*shot, kWindowX, kWindowY, 1, &why);
  })) << why
      << "\n"
      << run_.Stderr();
  ASSERT_TRUE(run_.Program().Running());

  ASSERT_TRUE(outer.Swaymsg({"[app_id=\"wlroots\"] kill"}));
  EXPECT_TRUE(run_.EndedCleanly(run_.Program().WaitEnded()));
  ExpectLogAndReport();
  EXPECT_EQ(run_.Stderr().find("lost the connection"), std::string::npos) << run_.Stderr();
}

TEST_F(WaylandE2eTest, UnderWestonItIsAToplevelOfTheAppIdWithTheTemperatureAsTitle) {
  Compositor weston;
  if (!weston.StartWeston(run_.Dir(), WESTON_PROGRAM)) GTEST_SKIP() << "no weston to run under";
  if (!*WESTON_DEBUG_PROGRAM) GTEST_SKIP() << "no weston-debug to read the scene graph";
  StartOn(weston);
  auto shows = [&](const std::string& title) {
    const auto scene = weston.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"});
    return scene && scene->find("role xdg_toplevel") != std::string::npos &&
           scene->find("top-level window '" + title + "' of kalorvik") != std::string::npos;
  };
  ASSERT_TRUE(WaitFor([&] { return shows("40"); }))
      << weston.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"}).value_or("no scene graph") << run_.Stderr();
  run_.Tree().SetZoneFile(0, "temp", "52000\n");
  ASSERT_TRUE(WaitFor([&] { return shows("52"); }))
      << weston.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"}).value_or("no scene graph") << run_.Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectLogAndReport();
}

// weston draws no decoration (no zxdg_decoration_manager_v1), and the
// window is narrower than libdecor's frame: it stays undecorated, exactly
// the picture, and libdecor is not even opened.
TEST_F(WaylandE2eTest, UnderWestonTheWindowNarrowerThanLibdecorsFrameIsNotDecorated) {
  Compositor weston;
  if (!weston.StartWeston(run_.Dir(), WESTON_PROGRAM)) GTEST_SKIP() << "no weston to run under";
  if (!*WESTON_DEBUG_PROGRAM) GTEST_SKIP() << "no weston-debug to read the scene graph";
  StartOn(weston);
  const std::string pid = std::to_string(run_.Program().pid());
  // The toplevel's view, exactly the picture's size.
  const std::regex toplevel("role xdg_toplevel, PID " + pid +
                            R"(, [^\n]*top-level window '40' of kalorvik[^\n]*\n\s*position: \((-?\d+), (-?\d+)\) )"
                            R"(-> \((-?\d+), (-?\d+)\))");
  std::string scene;
  std::smatch at;
  ASSERT_TRUE(WaitFor([&] {
    scene = weston.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"}).value_or("");
    return std::regex_search(scene, at, toplevel);
  })) << "PID "
      << pid << "\n"
      << scene << run_.Stderr();
  EXPECT_EQ(std::stoi(at[3]) - std::stoi(at[1]), kWindowWidth) << at[0];
  EXPECT_EQ(std::stoi(at[4]) - std::stoi(at[2]), kWindowHeight) << at[0];
  if (*WESTON_SCREENSHOOTER_PROGRAM) {
    // The picture as the diagram draws it, its top-left corner at the view's.
    const int left = std::stoi(at[1]), top = std::stoi(at[2]);
    std::string why = "no screenshot";
    EXPECT_TRUE(WaitFor([&] {
      const auto shot = WestonScreenshot(weston);
      if (!shot) return false;
      for (int row = 0; row < kWindowHeight; ++row)
        for (int x = 0; x < kWindowWidth; ++x) {
          const std::uint32_t seen = shot->At(left + x, top + kWindowHeight - 1 - row);
          if (seen == Expected(x, row)) continue;
          char text[96];
          std::snprintf(text, sizeof text, "picture (%d, %d): %06x, want %06x", x, row, seen, Expected(x, row));
          why = text;
          return false;
        }
      return true;
    })) << why;
  }
  // The title still follows the temperature.
  run_.Tree().SetZoneFile(0, "temp", "52000\n");
  ASSERT_TRUE(WaitFor([&] {
    scene = weston.Tool({WESTON_DEBUG_PROGRAM, "scene-graph"}).value_or("");
    return scene.find("top-level window '52' of kalorvik") != std::string::npos;
  })) << scene;
  EXPECT_EQ(scene.find("role wl_subsurface, PID " + pid + ","), std::string::npos) << scene;
  const std::string maps = kalorvik::testing::ReadFile("/proc/" + pid + "/maps");
  EXPECT_EQ(maps.find("libdecor"), std::string::npos);
  const auto said = DriverLines();
  ASSERT_EQ(said.size(), 1u) << run_.Stderr();
  EXPECT_NE(said[0].find("smaller than libdecor's frame needs"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("undecorated"), std::string::npos) << said[0];
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

// GNOME without an X server: mutter draws no decoration and sends a
// toplevel several configures. The window is an undecorated toplevel that
// keeps running, chosen or asked for.
TEST_F(WaylandE2eTest, UnderMutterWithoutXTheWindowIsAnUndecoratedToplevelThatKeepsRunning) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"chosen", {}},
      {"asked for", {"KALORVIK_DRIVER=wayland"}},
  };
  Compositor mutter;
  if (!mutter.StartMutter(run_.Dir(), MUTTER_PROGRAM, DBUS_DAEMON_PROGRAM))
    GTEST_SKIP() << "no mutter (or dbus-daemon) to run under";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = c.env;
    // libwayland's own trace of what is sent and received.
    env.push_back("WAYLAND_DEBUG=client");
    fs::remove(run_.LogPath());
    StartOn(mutter, env);
    ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 4)) << run_.Stderr();
    ASSERT_TRUE(run_.Program().Running()) << run_.Stderr();
    const std::string err = run_.Stderr();
    // A toplevel, configured more than once, and the picture attached.
    EXPECT_NE(err.find(".get_toplevel("), std::string::npos);
    const std::regex configure(R"(\] xdg_toplevel@\d+\.configure\()");
    const auto configures = std::distance(std::sregex_iterator(err.begin(), err.end(), configure), {});
    EXPECT_GE(configures, 2) << err;
    EXPECT_NE(err.find(".attach(wl_buffer@"), std::string::npos) << err;
    const std::string maps = kalorvik::testing::ReadFile("/proc/" + std::to_string(run_.Program().pid()) + "/maps");
    EXPECT_EQ(maps.find("libdecor"), std::string::npos);
    const auto said = DriverLines();
    ASSERT_EQ(said.size(), 1u) << err;
    EXPECT_NE(said[0].find("undecorated"), std::string::npos) << said[0];
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  }
}

// What KWin 5.27 offers (its registry on a virtual output, with XWayland):
// layer-shell and zwlr_data_control_manager_v1 beside its own globals.
const char* const kKwinGlobals[] = {"wl_compositor:5",
                                    "zwp_tablet_manager_v2",
                                    "zwp_keyboard_shortcuts_inhibit_manager_v1",
                                    "xdg_wm_base:4",
                                    "zwlr_layer_shell_v1:3",
                                    "zxdg_decoration_manager_v1",
                                    "wp_viewporter",
                                    "wp_fractional_scale_manager_v1",
                                    "wl_shm",
                                    "wl_seat:8",
                                    "zwp_pointer_gestures_v1:3",
                                    "zwp_pointer_constraints_v1",
                                    "zwp_relative_pointer_manager_v1",
                                    "wl_data_device_manager:3",
                                    "zwlr_data_control_manager_v1:2",
                                    "zwp_primary_selection_device_manager_v1",
                                    "org_kde_kwin_idle",
                                    "zwp_idle_inhibit_manager_v1",
                                    "ext_idle_notifier_v1",
                                    "org_kde_plasma_shell:8",
                                    "org_kde_kwin_appmenu_manager",
                                    "org_kde_kwin_server_decoration_palette_manager",
                                    "org_kde_plasma_virtual_desktop_management:2",
                                    "org_kde_kwin_shadow_manager:2",
                                    "org_kde_kwin_dpms_manager",
                                    "org_kde_kwin_server_decoration_manager",
                                    "kde_output_management_v2:3",
                                    "zxdg_output_manager_v1:3",
                                    "wl_subcompositor",
                                    "zxdg_exporter_v2",
                                    "zxdg_importer_v2",
                                    "xdg_activation_v1",
                                    "wp_content_type_manager_v1",
                                    "wp_tearing_control_manager_v1",
                                    "kde_output_device_v2:2",
                                    "wl_output:4",
                                    "kde_output_order_v1",
                                    "zwp_text_input_manager_v1",
                                    "zwp_text_input_manager_v2",
                                    "zwp_text_input_manager_v3"};

TEST_F(WaylandE2eTest, ACompositorOfferingWhatKwinOffersIsHandedToTheX11DriverWhenAnXServerAnswers) {
  const std::string bare = BARE_COMPOSITOR_PROGRAM;
  if (bare.empty()) GTEST_SKIP() << "no bare compositor (libwayland-server) built";
  PrivateXServer x;
  if (!x.Start(run_.Dir() / "run", XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to stand in for XWayland";
  const fs::path runtime = run_.Dir() / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path socket = runtime / "kwin", ready = run_.Dir() / "kwin.out";
  std::vector<std::string> argv = {bare, socket.string()};
  argv.insert(argv.end(), std::begin(kKwinGlobals), std::end(kKwinGlobals));
  kalorvik::testing::Child kwin(argv, kalorvik::testing::Environment({}), run_.Dir(), ready, run_.Dir() / "kwin.err");
  ASSERT_TRUE(WaitFor([&] { return kalorvik::testing::ReadFile(ready) == "ready\n"; }))
      << kalorvik::testing::ReadFile(run_.Dir() / "kwin.err");

  run_.Start(
      {.env = {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=" + socket.string(), "DISPLAY=" + x.Name()}});
  EXPECT_TRUE(WaitFor([&] { return MappedTopLevel(x.Connection(), "40") != 0; })) << run_.Stderr();
  const auto said = DriverLines();
  ASSERT_EQ(said.size(), 1u) << run_.Stderr();
  EXPECT_NE(said[0].find("the x11 driver shows the window"), std::string::npos) << said[0];
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

TEST_F(WaylandE2eTest, UnderKwinWithXWaylandTheWindowIsAnXWindow) {
  Compositor kwin;
  if (!*XWININFO_PROGRAM) GTEST_SKIP() << "no xwininfo to look at XWayland's windows";
  if (!kwin.StartKwin(run_.Dir(), KWIN_PROGRAM, DBUS_DAEMON_PROGRAM))
    GTEST_SKIP() << "no kwin_wayland (or dbus-daemon) that runs here";
  StartOn(kwin, {"DISPLAY=" + kwin.XDisplay(), "XAUTHORITY=" + kwin.XAuthority()});
  ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2)) << run_.Stderr();
  // KWin's XWayland takes only its user's clients: xwininfo runs as that user.
  std::string seen;
  EXPECT_TRUE(WaitFor([&] {
    seen = kwin.Tool({"/usr/bin/env", "DISPLAY=" + kwin.XDisplay(), "XAUTHORITY=" + kwin.XAuthority(), XWININFO_PROGRAM,
                      "-name", "40"})
               .value_or("");
    return seen.find("Map State: IsViewable") != std::string::npos;
  })) << seen
      << run_.Stderr();
  const auto said = DriverLines();
  ASSERT_EQ(said.size(), 1u) << run_.Stderr();
  EXPECT_NE(said[0].find("the x11 driver shows the window"), std::string::npos) << said[0];
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

// sway offers org_kde_kwin_* globals too, but no plasma shell: with its own
// XWayland answering, it keeps the layer surface.
TEST_F(WaylandE2eTest, UnderSwayWithItsXWaylandTheLayerSurfaceIsStillChosen) {
  if (!*XWAYLAND_PROGRAM) GTEST_SKIP() << "no Xwayland for sway";
  Compositor sway;
  if (!sway.StartSway(run_.Dir(), SWAY_PROGRAM, "output HEADLESS-1 mode 640x480\n", true))
    GTEST_SKIP() << "no sway with XWayland to run under";
  if (!*GRIM_PROGRAM) GTEST_SKIP() << "no grim to take screenshots";
  StartOn(sway, {"DISPLAY=" + sway.XDisplay()});
  WaitForThermometer(sway, kWindowX, kWindowY, 1);
  EXPECT_TRUE(DriverLines().empty()) << run_.Stderr();
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
}

}  // namespace
