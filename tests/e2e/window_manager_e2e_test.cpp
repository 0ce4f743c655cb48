// The program under a real window manager (openbox) with a panel reserving
// the bottom 30 rows: where the decorated frame lands, what the task bar
// reads (title, icon, machine), the call for attention at the passive trip,
// and the window manager's close.
#include <gtest/gtest.h>

#include <gd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "program_run.h"
#include "window_geometry.h"
#include "x_windows.h"

namespace {

using kalorvik::testing::Child;
using kalorvik::testing::Environment;
using kalorvik::testing::LongProperty;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::ReadFile;
using kalorvik::testing::TextProperty;
using kalorvik::testing::WaitFor;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kPanelRows = 30;

// The managed client titled `title`, from the window manager's client list.
Window ManagedClient(Display* d, const std::string& title) {
  for (long w : LongProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST"))
    if (TextProperty(d, static_cast<Window>(w), "_NET_WM_NAME") == title) return static_cast<Window>(w);
  return 0;
}

bool Urgent(Display* d, Window w) {
  XWMHints* hints = XGetWMHints(d, w);
  const bool on = hints != nullptr && (hints->flags & XUrgencyHint);
  if (hints != nullptr) XFree(hints);
  return on;
}

// The installed icon of one size, as _NET_WM_ICON carries it (0xAARRGGBB).
std::vector<long> IconPixels(int size) {
  std::vector<long> out;
  const std::string path = std::string(KALORVIK_ICON_DIR) + "/" + std::to_string(size) + "/kalorvik.png";
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return out;
  gdImagePtr png = gdImageCreateFromPng(in);
  std::fclose(in);
  if (png == nullptr) return out;
  for (int y = 0; y < gdImageSY(png); ++y)
    for (int x = 0; x < gdImageSX(png); ++x) {
      const int c = gdImageGetTrueColorPixel(png, x, y);
      const long alpha = ((gdAlphaMax - gdTrueColorGetAlpha(c)) * 255 + 63) / gdAlphaMax;
      out.push_back(alpha << 24 | gdTrueColorGetRed(c) << 16 | gdTrueColorGetGreen(c) << 8 | gdTrueColorGetBlue(c));
    }
  gdImageDestroy(png);
  return out;
}

class WindowManagerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(run_.Dir() / "home");
    run_.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}},
                        "\\_TZ_.THM0");
  }
  std::string Stderr() const { return run_.Stderr(); }

  kalorvik::testing::ProgramRun run_{"kalorvik-wm"};
};

TEST_F(WindowManagerE2eTest, PlacedAboveThePanelNamedWithItsIconAskingAtThePassiveTripAndClosedByTheManager) {
  if (std::string(OPENBOX_PROGRAM).empty()) GTEST_SKIP() << "openbox is not installed";
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM, kScreenWidth, kScreenHeight)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  const Window root = DefaultRootWindow(d);

  // A panel along the bottom, as a task bar reserves its rows; mapped first,
  // so that openbox takes it in when it starts.
  const Window dock = XCreateSimpleWindow(d, root, 0, kScreenHeight - kPanelRows, kScreenWidth, kPanelRows, 0, 0, 0);
  const Atom dockType = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, dock, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dockType), 1);
  const long strut[12] = {0, 0, 0, kPanelRows, 0, 0, 0, 0, 0, 0, 0, kScreenWidth - 1};
  auto reserve = [&] {
    XChangeProperty(d, dock, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XSync(d, False);
  };
  reserve();
  XMapWindow(d, dock);
  XSync(d, False);

  const std::string home = (run_.Dir() / "home").string();
  Child openbox({OPENBOX_PROGRAM, "--sm-disable"},
                Environment({"DISPLAY=" + x.Name(), "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                             "XDG_DATA_HOME=" + home}),
                run_.Dir(), run_.Dir() / "openbox.out", run_.Dir() / "openbox.err");
  // Openbox publishes the work area once it manages the screen; the strut is
  // written again now and then in case it came while openbox was starting.
  std::vector<long> area;
  int polls = 0;
  ASSERT_TRUE(WaitFor([&] {
    area = LongProperty(d, root, "_NET_WORKAREA");
    if (area.size() >= 4 && area[3] == kScreenHeight - kPanelRows) return true;
    if (++polls % 20 == 0 && area.size() >= 4) reserve();
    return false;
  })) << "the work area never left out the panel: "
      << (area.size() >= 4 ? area[3] : -1) << "\n"
      << ReadFile(run_.Dir() / "openbox.err");

  Child& program = run_.Start({.env = {"DISPLAY=" + x.Name()}});
  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = ManagedClient(d, "45")) != 0; })) << "no managed window titled 45\n"
                                                                          << Stderr();
  EXPECT_EQ(TextProperty(d, w, "WM_NAME"), "45");

  // The decorated frame's lower-left corner at the window's place from the work area's.
  int frameLeft = 0, frameBottom = 0;
  auto placed = [&] {
    const std::vector<long> extents = LongProperty(d, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    XWindowAttributes a;
    if (extents.size() != 4 || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(d, w, root, 0, 0, &rootX, &rootY, &child);
    frameLeft = rootX - static_cast<int>(extents[0]);
    frameBottom = rootY + a.height + static_cast<int>(extents[3]);
    return frameLeft == area[0] + kWindowX && frameBottom == area[1] + area[3] - kWindowY;
  };
  EXPECT_TRUE(WaitFor(placed)) << "frame left " << frameLeft << ", bottom " << frameBottom << "; work area " << area[0]
                               << "," << area[1] << " " << area[2] << "x" << area[3];

  // The task bar's icon: the installed thermometer at 16, 32 and 48 pixels.
  const std::vector<long> icon = LongProperty(d, w, "_NET_WM_ICON");
  std::size_t at = 0;
  for (int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    ASSERT_LE(at + 2, icon.size());
    EXPECT_EQ(icon[at], size);
    EXPECT_EQ(icon[at + 1], size);
    // Xlib hands 32-bit items over sign-extended in longs.
    std::vector<long> pixels;
    for (std::size_t i = at + 2; i < icon.size() && i < at + 2 + static_cast<std::size_t>(size) * size; ++i)
      pixels.push_back(icon[i] & 0xFFFFFFFFL);
    EXPECT_EQ(pixels, IconPixels(size)) << "not the installed icon";
    EXPECT_EQ(pixels.front() >> 24, 0) << "the corner is transparent";
    bool mercury = false;
    for (long p : pixels) {
      const long a = (p >> 24) & 0xFF, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      mercury = mercury || (a == 255 && r > g + 96 && r > b + 96);
    }
    EXPECT_TRUE(mercury) << "no red mercury";
    at += 2 + static_cast<std::size_t>(size) * size;
  }
  EXPECT_EQ(at, icon.size());

  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XTextProperty machine{};
  ASSERT_TRUE(XGetWMClientMachine(d, w, &machine));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
  XFree(machine.value);
  char** argv = nullptr;
  int argc = 0;
  ASSERT_TRUE(XGetCommand(d, w, &argv, &argc));
  ASSERT_GE(argc, 1);
  EXPECT_STREQ(argv[0], KALORVIK_BINARY);
  XFreeStringList(argv);
  EXPECT_EQ(LongProperty(d, w, "_NET_WM_PID"), std::vector<long>{program.pid()});

  // The zone passes its passive trip, then drops below it again.
  EXPECT_FALSE(Urgent(d, w));
  run_.Tree().SetZoneFile(0, "temp", "87000\n");
  EXPECT_TRUE(WaitFor([&] { return Urgent(d, w); })) << "no call for attention at 87 C";
  run_.Tree().SetZoneFile(0, "temp", "80000\n");
  EXPECT_TRUE(WaitFor([&] { return !Urgent(d, w); })) << "still asking at 80 C";

  // The window manager's close button: WM_DELETE_WINDOW through openbox.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = 2;  // from a pager or task bar
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
  const std::optional<int> status = program.WaitEnded();
  ASSERT_TRUE(status.has_value()) << "the window manager's close did not end it";
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status << "\n" << Stderr();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // The test has no session bus to notify on at the trip.
  EXPECT_EQ(Stderr(), "kalorvik: no desktop notification: no session bus\n") << "nothing else to say with a window";
}

}  // namespace
