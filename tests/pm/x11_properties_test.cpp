// Properties that any client may set, read by the x11 driver: what is short,
// of another type or format is not used, and the work area is always on the
// screen. Under an Xvfb of the test's own, with no window manager.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_process.h"
#include "scratch_directory.h"

// After gtest: Xlib's macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "x11_driver.h"
#include "x11_properties.h"
#include "x11_symbols.h"

namespace {

using kalorvik::pm::x11::ReadBytes;
using kalorvik::pm::x11::ReadCardinals;
using kalorvik::pm::x11::ServerStalled;
using kalorvik::testing::WaitFor;
using namespace std::chrono_literals;

class X11Properties : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XVFB_PROGRAM[0] == '\0') GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server_.Start(dir_.Path(), XVFB_PROGRAM, 640, 480, 24)) << "Xvfb did not start";
    peer_ = server_.Connection();
    root_ = DefaultRootWindow(peer_);
  }

  Atom A(const char* name) { return XInternAtom(peer_, name, False); }
  // Sets a root property of `format`-bit items from `items` (cut to bytes or
  // 32-bit values as the format wants); an empty type name deletes it.
  void Set(const char* name, const char* type, int format, const std::vector<long>& items) {
    if (!type[0]) {
      XDeleteProperty(peer_, root_, A(name));
    } else if (format == 8) {
      std::string bytes;
      for (long v : items) bytes += static_cast<char>(v);
      XChangeProperty(peer_, root_, A(name), A(type), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    } else {
      XChangeProperty(peer_, root_, A(name), A(type), 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }
    XSync(peer_, False);
  }

  kalorvik::testing::ScratchDirectory dir_{"kalorvik-xprop"};
  kalorvik::testing::PrivateXServer server_;
  Display* peer_ = nullptr;
  Window root_ = 0;
};

TEST_F(X11Properties, CardinalsAreUsedOnlyWhenWholeAndOfTheirKind) {
  struct Case {
    const char* what;
    const char* type;
    int format;
    std::vector<long> items;
    std::size_t minItems;
    std::optional<std::vector<long>> expected;
  } cases[] = {
      {"whole", "CARDINAL", 32, {7, 0, 4294967295L}, 1, std::vector<long>{7, 0, 4294967295L}},
      {"exactly as many as wanted", "CARDINAL", 32, {1, 2, 3, 4}, 4, std::vector<long>{1, 2, 3, 4}},
      {"short", "CARDINAL", 32, {1, 2, 3}, 4, std::nullopt},
      {"empty", "CARDINAL", 32, {}, 1, std::nullopt},
      {"another type", "INTEGER", 32, {1, 2, 3, 4}, 1, std::nullopt},
      {"another format", "CARDINAL", 8, {1, 2, 3, 4}, 1, std::nullopt},
      {"missing", "", 32, {}, 0, std::nullopt},
  };
  std::string why;
  ASSERT_TRUE(kalorvik::pm::x11::LoadX11Libraries(why)) << why;
  Display* dpy = XOpenDisplay(server_.Name().c_str());
  ASSERT_NE(dpy, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("_TEST_CARDINALS", c.type, c.format, c.items);
    EXPECT_EQ(ReadCardinals(dpy, DefaultRootWindow(dpy), A("_TEST_CARDINALS"), XA_CARDINAL, c.minItems), c.expected);
  }
  Set("_TEST_TEXT", "UTF8_STRING", 8, {'4', '2'});
  EXPECT_EQ(ReadBytes(dpy, DefaultRootWindow(dpy), A("_TEST_TEXT"), A("UTF8_STRING")), std::string("42"));
  EXPECT_EQ(ReadBytes(dpy, DefaultRootWindow(dpy), A("_TEST_TEXT"), XA_STRING), std::nullopt);
  Set("_TEST_TEXT", "UTF8_STRING", 32, {'4', '2'});
  EXPECT_EQ(ReadBytes(dpy, DefaultRootWindow(dpy), A("_TEST_TEXT"), A("UTF8_STRING")), std::nullopt);
  XCloseDisplay(dpy);
}

// The frame is placed against the work area, which is always a part of the
// 640 x 480 screen: whatever else the root says, the whole screen.
TEST_F(X11Properties, TheWorkAreaIsOnTheScreen) {
  struct Case {
    const char* what;
    std::vector<long> current, count, areas;
    const char* areaType;
    XRectangle expected;
  } cases[] = {
      {"the current desktop's", {1}, {2}, {0, 0, 640, 480, 5, 40, 600, 410}, "CARDINAL", {5, 40, 600, 410}},
      {"no current desktop: the first", {}, {}, {5, 40, 600, 410}, "CARDINAL", {5, 40, 600, 410}},
      {"a desktop past the rectangles", {4294967295L}, {}, {5, 40, 600, 410}, "CARDINAL", {0, 0, 640, 480}},
      {"a desktop past the rectangles, no work area", {4294967295L}, {}, {}, "", {0, 0, 640, 480}},
      {"a desktop past the desktops", {1}, {1}, {0, 0, 640, 480, 5, 40, 600, 410}, "CARDINAL", {0, 0, 640, 480}},
      {"off the screen", {0}, {1}, {40000, 0, 100, 100}, "CARDINAL", {0, 0, 640, 480}},
      {"partly off the screen", {0}, {1}, {600, 400, 100, 100}, "CARDINAL", {600, 400, 40, 80}},
      {"empty", {0}, {1}, {10, 10, 0, 100}, "CARDINAL", {0, 0, 640, 480}},
      {"short", {0}, {1}, {5, 40, 600}, "CARDINAL", {0, 0, 640, 480}},
      {"of another type", {0}, {1}, {5, 40, 600, 410}, "INTEGER", {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("_NET_CURRENT_DESKTOP", c.current.empty() ? "" : "CARDINAL", 32, c.current);
    Set("_NET_NUMBER_OF_DESKTOPS", c.count.empty() ? "" : "CARDINAL", 32, c.count);
    Set("_NET_WORKAREA", c.areaType, 32, c.areas);
    std::unique_ptr<kalorvik::pm::DisplayDriver> made = kalorvik::pm::CreateX11Driver(server_.Name().c_str());
    ASSERT_NE(made, nullptr);
    const XRectangle got = static_cast<kalorvik::pm::x11::X11Driver&>(*made).WorkArea();
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
  }
}

// A server that stops while the frame is placed: the read gives up at its
// limit, later ones at once, and the placement is held back, then done
// against the real work area once the server runs again.
TEST_F(X11Properties, AStoppedServerCostsOneLimitAndThePlacementCatchesUp) {
  Set("_NET_WORKAREA", "CARDINAL", 32, {5, 40, 600, 410});
  std::unique_ptr<kalorvik::pm::DisplayDriver> made = kalorvik::pm::CreateX11Driver(server_.Name().c_str());
  ASSERT_NE(made, nullptr);
  auto& driver = static_cast<kalorvik::pm::x11::X11Driver&>(*made);
  const HWND frame = 7;
  ASSERT_TRUE(driver.CreateWindow(frame, 0, 0, 50, 100, "stalled"));
  driver.Show(frame, true);
  XSync(driver.dpy, False);

  struct Continue {
    pid_t pid;
    ~Continue() { kill(pid, SIGCONT); }
  } resume{server_.Pid()};
  kill(server_.Pid(), SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  const XRectangle whole = driver.WorkArea();
  const auto first = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(whole.width, 640);
  EXPECT_TRUE(ServerStalled(driver.dpy));
  // Generous: the limit is two seconds, and nothing waits for ever.
  EXPECT_LT(first, 10s);
  EXPECT_EQ(ReadCardinals(driver.dpy, DefaultRootWindow(driver.dpy), A("_NET_WORKAREA"), XA_CARDINAL, 4), std::nullopt);
  driver.Place(frame, 10, 20, 50, 100);
  EXPECT_TRUE(driver.windows.at(frame).placeBehind);

  kill(server_.Pid(), SIGCONT);
  struct : kalorvik::pm::DriverSink {
    void CloseRequested(HWND) override {}
    void DisplayLost() override {}
  } sink;
  ASSERT_TRUE(WaitFor(
      [&] {
        driver.PumpEvents(sink);
        return !driver.windows.at(frame).placeBehind && !driver.behind;
      },
      10s));
  XSync(driver.dpy, False);
  XSync(peer_, False);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(peer_, driver.windows.at(frame).window, root_, 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 5 + 10);
  EXPECT_EQ(y + 100, 40 + 410 - 20);
}

}  // namespace
