// The x11 driver under an Xvfb of the test's own. No window manager runs,
// so positions are exact.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "pm_fixture.h"
#include "program_process.h"
#include "scratch_directory.h"
#include "x_windows.h"

// After gtest: Xlib's macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "x11_driver.h"

namespace {

bool XvfbInstalled() {
  // An empty path counts as no Xvfb; the tests then skip instead of failing.
  return XVFB_PROGRAM[0] != '\0';
}

// The tests choose the scale; the user's own setting stays out.
[[maybe_unused]] const bool kUserScaleUnset = (unsetenv("GDK_SCALE"), true);

// An Xvfb of the test's own, its output kept in a scratch directory.
struct TestServer {
  bool Start(int width, int height, int depth, const std::string& visualClass = "") {
    return x.Start(dir.Path(), XVFB_PROGRAM, width, height, depth, visualClass);
  }
  const std::string& display() const { return x.Name(); }
  // Declared before x because members are destroyed in reverse order: the server goes first, then
  // the directory that holds its output.
  kalorvik::testing::ScratchDirectory dir{"kalorvik-xvfb"};
  kalorvik::testing::PrivateXServer x;
};

// Two connections meet in these tests. The platform's driver has its own, and peer is a second
// client that reads back what the server really holds. Requests on one are not ordered against the
// other, so a test has to sync, pump or poll before it compares.
class X11Driver : public PmTest {
 protected:
  void SetUp() override {
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    server = std::make_unique<TestServer>();
    ASSERT_TRUE(server->Start(640, 480, 24)) << "Xvfb did not start";
    setenv("DISPLAY", server->display().c_str(), 1);
    // DISPLAY has to be set first, since the driver is picked from the environment. An ASSERT
    // inside SetUpOnDriver returns from that function alone; the wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(SetUpOnDriver("x11"));
    peer = XOpenDisplay(server->display().c_str());
    ASSERT_NE(peer, nullptr);
  }
  void TearDown() override {
    // The platform lets go of the display while the server still runs, then peer closes. peer may
    // be null here, after a skip or when a test has closed it itself; the server goes with the
    // fixture, after TearDown.
    kalorvik::pmtest::Reset();
    if (peer) XCloseDisplay(peer);
    unsetenv("DISPLAY");
  }

  // The top-level windows the server has, seen from another client.
  std::vector<Window> TopLevels() {
    XSync(peer, False);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(peer, DefaultRootWindow(peer), &root, &parent, &children, &n)) {
      out.assign(children, children + n);
      XFree(children);
    }
    return out;
  }
  std::string Property(Window w, const char* name, const char* type) {
    return kalorvik::testing::TextProperty(peer, w, name, type);
  }
  Window Named(const std::string& title) {
    // Gives the first window with that title, or 0 when there is none, so tests check for 0 before
    // using the result in further requests.
    for (Window w : TopLevels())
      if (Property(w, "_NET_WM_NAME", "UTF8_STRING") == title) return w;
    return 0;
  }
  // Lets the platform's loop handle what the server sent.
  void Pump() {
    XSync(peer, False);
    usleep(20 * 1000);
    // The posted WM_NULL gives WinGetMsg something to return; without it the call could block when
    // the server sent nothing. Before that, XSync makes sure the peer's own requests were carried
    // out, and the short sleep gives their events time to reach the driver's connection. The
    // message taken here is not dispatched.
    WinPostMsg(frame, WM_NULL, nullptr, nullptr);
    QMSG q;
    WinGetMsg(hab, &q, NULLHANDLE, 0, 0);
  }

  std::unique_ptr<TestServer> server;
  Display* peer = nullptr;
  HWND frame = NULLHANDLE, client = NULLHANDLE;
};

TEST_F(X11Driver, FrameIsUnmappedUntilShownThenAtItsPlaceWithTheClientSize) {
  frame = CreateFrame(0, &client);
  ASSERT_NE(frame, NULLHANDLE);
  // "58" is the title CreateFrame passes to WinCreateStdWindow. The window is found by it before
  // it has been shown, as XQueryTree lists unmapped children too.
  Window w = Named("58");
  ASSERT_NE(w, 0u);
  XWindowAttributes a{};
  XGetWindowAttributes(peer, w, &a);
  EXPECT_EQ(a.map_state, IsUnmapped);

  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
  XSync(peer, False);
  XGetWindowAttributes(peer, w, &a);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_EQ(a.width, 50);
  EXPECT_EQ(a.height, 100);
  int x = 0, y = 0;
  Window child;
  // Translating the window's own origin gives its place on the root. X counts y from the top and
  // the platform from the bottom, so a window 100 high placed at 20 has its top at 480 - 20 - 100
  // = 360.
  XTranslateCoordinates(peer, w, DefaultRootWindow(peer), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y + 100, 480 - 20);  // lower-left corner 20 px above the bottom

  XSizeHints hints{};
  long supplied = 0;
  XGetWMNormalHints(peer, w, &hints, &supplied);
  EXPECT_EQ(hints.min_width, 50);
  EXPECT_EQ(hints.max_height, 100);
  // The program's position, kept by a window manager at the frame's lower-left corner.
  EXPECT_TRUE(hints.flags & PPosition);
  EXPECT_FALSE(hints.flags & USPosition);
  // win_gravity has a meaning only when its flag is set, so the flag is asserted before the value
  // is read.
  ASSERT_TRUE(hints.flags & PWinGravity);
  EXPECT_EQ(hints.win_gravity, SouthWestGravity);
  XClassHint cls{};
  ASSERT_TRUE(XGetClassHint(peer, w, &cls));
  EXPECT_STREQ(cls.res_class, "Pm_x11_test");
  // XGetClassHint allocates both strings, and the caller frees each of them.
  XFree(cls.res_name);
  XFree(cls.res_class);
}

TEST_F(X11Driver, TitleGoesToBothProperties) {
  frame = CreateFrame(0, &client);
  Window w = Named("58");
  ASSERT_NE(w, 0u);
  WinSetWindowText(frame, "42");
  // The driver's requests travel on its own connection, so the peer may
  // see them a moment later: wait (briefly) for them.
  EXPECT_TRUE(kalorvik::testing::WaitFor(
      [&] {
        XSync(peer, False);
        return Property(w, "_NET_WM_NAME", "UTF8_STRING") == "42";
      },
      std::chrono::seconds(2)));
  // A failed wait says only that time ran out; comparing once more prints the title that was found
  // instead.
  EXPECT_EQ(Property(w, "_NET_WM_NAME", "UTF8_STRING"), "42");
  EXPECT_EQ(Property(w, "WM_NAME", "STRING"), "42");
}

TEST_F(X11Driver, BlittedPixelsAreOnTheScreenAndComeBackAfterExpose) {
  frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  Window w = Named("58");
  ASSERT_NE(w, 0u);
  // Lets the driver work through the events from showing the window before the picture is drawn.
  Pump();

  SIZEL none{0, 0};
  HPS hps = GpiCreatePS(hab, WinOpenWindowDC(client), &none, PU_PELS | GPIA_ASSOC);
  HDC hdcMem = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
  HPS hpsMem = GpiCreatePS(hab, hdcMem, &none, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  // The bitmap is larger than the 50 by 100 window, so the blit has to step by the bitmap's row
  // length, not the window's. 64 pixels of 3 bytes make 192, a multiple of four, so the rows need
  // no padding bytes.
  const LONG rowPixels = 64, rows = 101;
  std::vector<BYTE> pixels(static_cast<std::size_t>(rowPixels * 3 * rows), 0);
  auto set = [&](LONG x, LONG y, ULONG rgb) {
    // Rows are stored bottom first and each pixel blue first. Pixel (49, 99) starts at byte 3 *
    // (99 * 64 + 49) = 19155, and 0xFF0000 is stored as 00 00 FF.
    BYTE* p = &pixels[static_cast<std::size_t>(3 * (y * rowPixels + x))];
    p[0] = rgb & 0xFF, p[1] = (rgb >> 8) & 0xFF, p[2] = (rgb >> 16) & 0xFF;
  };
  set(0, 0, 0xFF0000);    // bottom-left
  set(49, 99, 0x0000FF);  // top-right
  BITMAPINFOHEADER2 h{64, 64, 101, 1, 24, 0, 0, 70, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  HBITMAP hbm = GpiCreateBitmap(hpsMem, &h, CBM_INIT, pixels.data(), reinterpret_cast<PBITMAPINFO2>(&h));
  ASSERT_NE(hbm, NULLHANDLE);
  GpiSetBitmap(hpsMem, hbm);
  // The target's lower-left and upper-right corners, then the source's lower-left corner. With
  // three points and no fourth the blit copies without scaling.
  POINTL pts[3] = {{0, 0}, {50, 100}, {0, 0}};
  ASSERT_EQ(GpiBitBlt(hps, hpsMem, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
  GpiSetBitmap(hpsMem, NULLHANDLE);

  // The bitmap's bottom-left pixel (0, 0) is expected at (0, 99) in the X image and its top-right
  // pixel (49, 99) at (49, 0), so swapped rows or swapped red and blue both show up. As a lambda
  // it runs once per stage, and a failed ASSERT leaves the lambda only.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    XSync(peer, False);
    XImage* img = XGetImage(peer, w, 0, 0, 50, 100, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 0, 99) & 0xFFFFFF, 0xFF0000u);  // X rows run top-down
    EXPECT_EQ(XGetPixel(img, 49, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(XGetPixel(img, 20, 50) & 0xFFFFFF, 0x000000u);
    XDestroyImage(img);
  };
  check("after the blit");

  // Paint over it from elsewhere, then expose: the last picture returns.
  GC gc = XCreateGC(peer, w, 0, nullptr);
  XSetForeground(peer, gc, 0x00FF00);
  // This goes straight to the server, so the driver is not told that its picture was overwritten.
  // A width and height of 0 in XClearArea reach to the window's far edges, and True asks for
  // Expose events. Pump then syncs the peer first, so the green is in place before the driver
  // answers the Expose.
  XFillRectangle(peer, w, gc, 0, 0, 50, 100);
  XFreeGC(peer, gc);
  XClearArea(peer, w, 0, 0, 0, 0, True);
  Pump();
  check("after Expose");
}

TEST_F(X11Driver, DeleteWindowFromTheWindowManagerEndsTheLoop) {
  frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  Window w = Named("58");
  ASSERT_NE(w, 0u);
  // Sent before the loop starts, because RunLoop holds this thread until it ends. No onMessage is
  // set, so the WM_CLOSE that follows goes to WinDefWindowProc.
  kalorvik::testing::SendDeleteWindow(peer, w);
  RunLoop();  // blocks in poll until the request arrives
  EXPECT_EQ(Count(WM_CLOSE), 1u);
}

TEST_F(X11Driver, MessageBoxIsShownAndEnterDismissesIt) {
  // "Нет памяти" in code page 866.
  const char text[] = "\x8D\xA5\xE2 \xAF\xA0\xAC\xEF\xE2\xA8";
  Window seen = 0;
  std::string seenTitle;
  // WinMessageBox does not return until it is answered, so a second thread plays the user. It
  // opens a connection of its own and so shares no Display with the main thread.
  std::thread user([&] {
    Display* d = XOpenDisplay(server->display().c_str());
    // Looks up to 200 times at 20 ms, about 4 seconds. This test creates no frame, so a viewable
    // top-level window is taken to be the box.
    for (int i = 0; i < 200 && !seen; ++i) {
      usleep(20 * 1000);
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
      for (unsigned k = 0; k < n; ++k) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, children[k], &a);
        if (a.map_state == IsViewable) seen = children[k];
      }
      if (children) XFree(children);
    }
    if (seen) {
      char* name = nullptr;
      if (XFetchName(d, seen, &name) && name) {
        seenTitle = name;
        XFree(name);
      }
      usleep(100 * 1000);
      XEvent ev{};
      ev.xkey.type = KeyPress;
      ev.xkey.window = seen;
      ev.xkey.root = DefaultRootWindow(d);
      ev.xkey.same_screen = True;
      // Key codes belong to the server's keyboard, so the code for Enter is looked up and not
      // written as a number. The event is addressed to the window itself and does not depend on
      // who has the focus.
      ev.xkey.keycode = XKeysymToKeycode(d, XK_Return);
      XSendEvent(d, seen, False, KeyPressMask, &ev);
    }
    // XSendEvent only queues the request; closing the connection also sends what is still queued.
    XCloseDisplay(d);
  });
  const ULONG answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Kalorvik", 256, 0x1040);
  // The thread writes seen and seenTitle, so they are read only after it has been joined.
  user.join();
  EXPECT_NE(seen, 0u);
  EXPECT_EQ(seenTitle, "Kalorvik");
  EXPECT_EQ(answer, MBID_OK);
  EXPECT_TRUE(TopLevels().empty() || Named("Kalorvik") == 0);
}

TEST_F(X11Driver, LosingTheServerEndsTheLoop) {
  frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  WinStartTimer(hab, client, 0, 50);
  onMessage = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    // Runs on the first tick only. The peer has to close before the server is killed, as Xlib by
    // default ends the process when a connection it uses breaks; setting it to null keeps TearDown
    // from closing it a second time.
    if (msg == WM_TIMER && kalorvik::pmtest::TimerTicks() == 1) {
      XCloseDisplay(peer);
      peer = nullptr;
      server->x.Kill();
    }
    // A new title on each tick makes the driver keep using its connection, including right after
    // the kill.
    if (msg == WM_TIMER) WinSetWindowText(frame, std::to_string(kalorvik::pmtest::TimerTicks()).c_str());
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  };
  testing::internal::CaptureStderr();
  RunLoop();
  const std::string err = testing::internal::GetCapturedStderr();
  // Losing the display reaches the window as one WM_CLOSE, the same message a window manager's
  // close request brings.
  EXPECT_EQ(Count(WM_CLOSE), 1u);
  EXPECT_NE(err.find("lost the connection"), std::string::npos);
  WinDestroyWindow(frame);  // the program's exit path still runs
}

TEST_F(X11Driver, UrgencyHintFollowsFlashWindow) {
  frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  Window w = Named("58");
  ASSERT_NE(w, 0u);
  // The driver's requests travel on its own connection, so the peer may
  // see them a moment later: wait (briefly) for the expected state.
  auto urgentBecomes = [&](bool expected) {
    for (int i = 0; i < 200; ++i) {
      XSync(peer, False);
      XWMHints* hints = XGetWMHints(peer, w);
      const bool on = hints && (hints->flags & XUrgencyHint);
      if (hints) XFree(hints);
      if (on == expected) return true;
      usleep(10 * 1000);
    }
    return false;
  };
  EXPECT_TRUE(urgentBecomes(false));
  // Asked for before the window is first shown, the hint changes once it
  // is, where a panel sees the change; the driver reads the map only when
  // its events are pumped.
  EXPECT_EQ(WinFlashWindow(frame, TRUE), TRUE);
  EXPECT_TRUE(urgentBecomes(false));
  // Unlike urgentBecomes, this wait pumps the platform's loop on each try, so the driver gets to
  // read that the window was mapped. Later changes need no pumping.
  EXPECT_TRUE(kalorvik::testing::WaitFor([&] {
    Pump();
    XWMHints* hints = XGetWMHints(peer, w);
    const bool on = hints && (hints->flags & XUrgencyHint);
    if (hints) XFree(hints);
    return on;
  }));
  EXPECT_EQ(WinFlashWindow(frame, FALSE), TRUE);
  EXPECT_TRUE(urgentBecomes(false));
  EXPECT_EQ(WinFlashWindow(frame, TRUE), TRUE);
  EXPECT_TRUE(urgentBecomes(true));
  EXPECT_EQ(WinFlashWindow(frame, FALSE), TRUE);
  EXPECT_TRUE(urgentBecomes(false));
  EXPECT_EQ(WinFlashWindow(client, TRUE), FALSE) << "only a frame asks";
}

// With a window manager's work area the platform's origin is its lower-left
// corner; the frame's position is the program's, not the user's.
TEST_F(X11Driver, PlacedAgainstTheWorkArea) {
  // _NET_WORKAREA has four numbers for each desktop: x, y, width and height. Desktop 1's area ends
  // at row 40 + 410 = 450, so a window 20 above that has its lower edge at row 430 and, being 100
  // high, its top at 330. Its left edge is at 5 + 10 = 15.
  const long area[8] = {0, 0, 640, 480, 5, 40, 600, 410};  // desktop 1: 30 rows kept at the bottom
  const long desktop = 1;
  Window root = DefaultRootWindow(peer);
  // Xlib takes items of format 32 as an array of long, even where a long has 64 bits, which is why
  // the arrays here are of long.
  XChangeProperty(peer, root, XInternAtom(peer, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(area), 8);
  XChangeProperty(peer, root, XInternAtom(peer, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  // Both properties must be on the server before the frame is placed, since the driver reads them
  // over another connection.
  XSync(peer, False);
  frame = CreateFrame(0, &client);
  WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  Window w = Named("58");
  ASSERT_NE(w, 0u);
  XSync(peer, False);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(peer, w, root, 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 5 + 10);
  EXPECT_EQ(y + 100, 40 + 410 - 20);
}

// ---- The present path, on the driver itself over screens of each kind ----

struct ScreenCase {
  const char* name;
  int width, height, depth;
  const char* visualClass;  // Xvfb's -cc, "" for its default
  // Checked against the server's default visual, so a server that ignored the depth or class asked
  // for fails the case instead of testing some other screen.
  int expectedClass;
  int tolerance;  // per channel, for visuals that show only the nearest colour
};

// Colours as 0xRRGGBB. With eight of them even a screen of 8-bit pixels has cells enough for each
// to have its own.
constexpr std::uint32_t kPalette[] = {0xFFFFFF, 0xFF2020, 0x20F020, 0x202020, 0xB0B0B0, 0x000000, 0x3060C0, 0xE8E8E8};

// Bands of the thermometer's kind of colours; the corners tell the rows' order.
kalorvik::pm::Surface TestPicture(int variant) {
  kalorvik::pm::Surface s;
  s.Resize(50, 100);
  // Bands are 7 columns by 9 rows, and row 0 is the bottom one. At (20, 50) the index is 2 + 5 = 7
  // for variant 0 and 8 % 8 = 0 for variant 1, so another variant moves each band to another
  // colour. The two corners set afterwards do not change with it.
  for (int y = 0; y < s.cy; ++y)
    for (int x = 0; x < s.cx; ++x) s.At(x, y) = kPalette[(x / 7 + y / 9 + variant) % 8];
  s.At(0, 0) = 0xFF2020;
  s.At(49, 99) = 0x3060C0;
  return s;
}

TEST(X11Present, PixelsReadBackEqualThePictureAndAnUnchangedOneSendsNothing) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  const ScreenCase cases[] = {
      {"24-bit TrueColor", 320, 240, 24, "", TrueColor, 0},
      {"16-bit TrueColor", 320, 240, 16, "", TrueColor, 0},
      {"8-bit PseudoColor", 320, 240, 8, "", PseudoColor, 0},
      {"24-bit DirectColor", 320, 240, 24, "5", DirectColor, 0},
      {"8-bit StaticColor", 320, 240, 8, "2", StaticColor, 48},
      {"8-bit GrayScale", 320, 240, 8, "1", GrayScale, 2},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    ASSERT_TRUE(server.Start(c.width, c.height, c.depth, c.visualClass)) << "Xvfb did not start";
    Display* peer = XOpenDisplay(server.display().c_str());
    ASSERT_NE(peer, nullptr);
    Visual* visual = DefaultVisual(peer, DefaultScreen(peer));
    ASSERT_EQ(visual->c_class, c.expectedClass);

    // Capturing starts before the driver is made, so words written while it sets up its colours
    // are caught too.
    testing::internal::CaptureStderr();
    std::unique_ptr<kalorvik::pm::DisplayDriver> made = kalorvik::pm::CreateX11Driver(server.display().c_str());
    ASSERT_NE(made, nullptr);
    // The tests go round the platform and use the concrete type to reach the driver's connection
    // and its window records.
    auto& driver = static_cast<kalorvik::pm::x11::X11Driver&>(*made);
    // No platform hands out handles here; the number is the test's choice and is simply the key
    // the driver files the window under.
    const HWND frame = 7;
    ASSERT_TRUE(driver.CreateWindow(frame, 0, 0, 50, 100, "present"));
    driver.Show(frame, true);
    Window w = driver.windows.at(frame).window;
    XWindowAttributes a{};
    // Waits up to 200 times 5 ms, one second, for the map to take effect: XGetImage fails on a
    // window that is not viewable. The comma expression fetches the attributes anew before each
    // look at them.
    for (int i = 0; i < 200 && (XGetWindowAttributes(peer, w, &a), a.map_state != IsViewable); ++i) usleep(5000);
    ASSERT_EQ(a.map_state, IsViewable);

    const kalorvik::pm::Surface picture = TestPicture(0);
    driver.Present(frame, picture);
    // The sync is on the driver's connection, so the server has carried out the whole Present
    // before the peer reads the pixels. Syncing the peer would not promise that.
    XSync(driver.dpy, False);
    XImage* image = XGetImage(peer, w, 0, 0, 50, 100, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const Colormap colormap = DefaultColormap(peer, DefaultScreen(peer));
    int mismatches = 0;
    std::string first;
    // Cuts one channel out of a pixel and also returns how many bits it has. With a red mask of
    // 0xF800 the shift is 11 and the width 5, so pixel 0xF904 gives 31. The mask must not be zero,
    // or the first loop would find no end; only the TrueColor branch calls this.
    auto channel = [](unsigned long pixel, unsigned long mask) {
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      int bits = 0;
      while ((mask >> (shift + bits)) & 1) ++bits;
      return std::pair<unsigned long, int>{(pixel & mask) >> shift, bits};
    };
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 50; ++x) {
        const std::uint32_t want = picture.At(x, 99 - y);  // X rows run top-down
        const unsigned long got = XGetPixel(image, x, y);
        int r, g, b, wr = (want >> 16) & 0xFF, wg = (want >> 8) & 0xFF, wb = want & 0xFF;
        if (c.expectedClass == TrueColor) {
          // The channel's top bits, as many as the mask has.
          auto [vr, br] = channel(got, visual->red_mask);
          auto [vg, bg] = channel(got, visual->green_mask);
          auto [vb, bb] = channel(got, visual->blue_mask);
          r = static_cast<int>(vr), g = static_cast<int>(vg), b = static_cast<int>(vb);
          // Drops the low bits the screen cannot hold: 0xFF with 5 bits becomes 0xFF >> 3 = 31,
          // and with 8 bits the value stays whole.
          wr >>= 8 - br, wg >>= 8 - bg, wb >>= 8 - bb;
        } else {
          XColor cell{};
          cell.pixel = got;
          // On these visuals a pixel holds colormap indexes and no colour, so the server is asked
          // what it shows. XQueryColor answers in 16 bits per channel, and the shift by 8 brings
          // that down to the picture's range.
          XQueryColor(peer, colormap, &cell);
          r = cell.red >> 8, g = cell.green >> 8, b = cell.blue >> 8;
          // A grey screen is compared by brightness: 0xFF2020 becomes (30 * 255 + 59 * 32 + 11 *
          // 32) / 100 = 98 in all three channels.
          if (c.expectedClass == GrayScale) wr = wg = wb = (30 * wr + 59 * wg + 11 * wb) / 100;
        }
        if (std::abs(r - wr) > c.tolerance || std::abs(g - wg) > c.tolerance || std::abs(b - wb) > c.tolerance) {
          // Only the first of up to 5000 mismatches is put into words; the rest are counted.
          if (mismatches++ == 0) {
            char text[120];
            std::snprintf(text, sizeof text, "(%d, %d): pixel %lx is %d,%d,%d for %06x", x, y, got, r, g, b, want);
            first = text;
          }
        }
      }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0) << first;

    // The same pixels again: not one request.
    const unsigned long before = XNextRequest(driver.dpy);
    // XNextRequest gives the number the next request will carry, so an equal number means that
    // nothing was even queued. This is a new Surface with equal pixels, so the driver has to go by
    // content and not by the object's address.
    driver.Present(frame, TestPicture(0));
    EXPECT_EQ(XNextRequest(driver.dpy), before);
    // Other pixels go over.
    driver.Present(frame, TestPicture(1));
    EXPECT_GT(XNextRequest(driver.dpy), before);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.tolerance == 0) {
      EXPECT_EQ(err, "") << "the exact visuals need no word";
    }

    // The driver closes its connection while the server, a local of this loop's body, is still
    // running.
    made.reset();
    XCloseDisplay(peer);
  }
}

// PumpEvents needs a sink to report to. These tests pump for the driver's own bookkeeping, so
// close requests and a lost display go nowhere.
struct NoSink : kalorvik::pm::DriverSink {
  void CloseRequested(HWND) override {}
  void DisplayLost() override {}
};

// Kept on top every tick, but only a covered window costs a request.
TEST(X11Raise, SendsNothingWhileUncoveredAndRaisesOnceCovered) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  TestServer server;
  ASSERT_TRUE(server.Start(320, 240, 24)) << "Xvfb did not start";
  Display* peer = XOpenDisplay(server.display().c_str());
  ASSERT_NE(peer, nullptr);
  std::unique_ptr<kalorvik::pm::DisplayDriver> made = kalorvik::pm::CreateX11Driver(server.display().c_str());
  ASSERT_NE(made, nullptr);
  auto& driver = static_cast<kalorvik::pm::x11::X11Driver&>(*made);
  const HWND frame = 7;
  ASSERT_TRUE(driver.CreateWindow(frame, 10, 20, 50, 100, "raise"));
  driver.Show(frame, true);
  NoSink sink;
  kalorvik::pm::x11::XWindowRec& w = driver.windows.at(frame);
  // w refers to the driver's own record, so the loop sees the flag change as PumpEvents handles
  // the server's events. It tries up to 200 times at 5 ms and returns whether the wanted state was
  // reached.
  auto pumpUntil = [&](bool unobscured) {
    for (int i = 0; i < 200 && w.unobscured != unobscured; ++i) {
      XSync(peer, False);
      usleep(5000);
      driver.PumpEvents(sink);
    }
    return w.unobscured == unobscured;
  };
  ASSERT_TRUE(pumpUntil(true));
  unsigned long before = XNextRequest(driver.dpy);
  driver.Raise(frame);
  EXPECT_EQ(XNextRequest(driver.dpy), before) << "raised while nothing covered it";

  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  // As large as the screen, so it hides the whole frame wherever that was placed.
  // override_redirect keeps a window manager from moving or resizing it.
  const Window cover = XCreateWindow(peer, DefaultRootWindow(peer), 0, 0, 320, 240, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &attrs);
  XMapRaised(peer, cover);
  ASSERT_TRUE(pumpUntil(false));
  before = XNextRequest(driver.dpy);
  driver.Raise(frame);
  EXPECT_GT(XNextRequest(driver.dpy), before);
  // The raise is only queued until this sync, and the peer's query could otherwise see the old
  // stacking.
  XSync(driver.dpy, False);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(peer, DefaultRootWindow(peer), &root, &parent, &children, &n));
  ASSERT_GT(n, 0u);
  // XQueryTree lists children from the bottom of the stack to the top, so the last one is the
  // topmost.
  EXPECT_EQ(children[n - 1], w.window) << "not on top";
  XFree(children);
  made.reset();
  XCloseDisplay(peer);
}

}  // namespace

namespace {

// The driver on a server of the test's own, with GDK_SCALE as a case sets it.
struct DriverOnServer {
  bool Start(int width, int height) {
    if (!server.Start(width, height, 24)) return false;
    peer = XOpenDisplay(server.display().c_str());
    return peer != nullptr;
  }
  // Valid only after Make has returned true, as it dereferences made.
  kalorvik::pm::x11::X11Driver& Driver() { return static_cast<kalorvik::pm::x11::X11Driver&>(*made); }
  // Kept apart from Start so that a test can first put in place what the driver should find, such
  // as GDK_SCALE or a window manager's properties.
  bool Make() {
    made = kalorvik::pm::CreateX11Driver(server.display().c_str());
    return made != nullptr;
  }
  // The body runs before the members are destroyed, so the driver and then the peer disconnect
  // while the server is still up.
  ~DriverOnServer() {
    made.reset();
    if (peer) XCloseDisplay(peer);
  }
  TestServer server;
  Display* peer = nullptr;
  std::unique_ptr<kalorvik::pm::DisplayDriver> made;
};

std::vector<Atom> States(Display* d, Window w) {
  std::vector<Atom> out;
  for (long a : kalorvik::testing::LongProperty(d, w, "_NET_WM_STATE")) out.push_back(static_cast<Atom>(a));
  return out;
}

bool Has(const std::vector<Atom>& atoms, Atom a) {
  return std::find(atoms.begin(), atoms.end(), a) != atoms.end();
}

// What an EWMH window manager publishes to say it runs: a check window
// naming itself, named by the root.
Window PretendWindowManager(Display* d) {
  const Window root = DefaultRootWindow(d);
  const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  // The check window carries its own ID in the same property the root uses to point to it. A
  // reader that follows the root's pointer and finds the ID repeated there knows the pointer is
  // not stale; a test below removes just that second half.
  for (Window on : {root, check})
    XChangeProperty(d, on, atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check), 1);
  XSync(d, False);
  return check;
}

}  // namespace

TEST(X11Scale, EachPixelBecomesASquareAndTheGeometryGrowsWithIt) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    const char* gdkScale;
    int scale;
    bool warns;
  };
  const Case cases[] = {
      {"2", 2, false},  {"3", 3, false},  {"8", 4, false},  // 800 rows would not fit the 480 of the screen
      {"abc", 1, true}, {"1.5", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gdkScale);
    DriverOnServer on;
    ASSERT_TRUE(on.Start(640, 480)) << "Xvfb did not start";
    setenv("GDK_SCALE", c.gdkScale, 1);
    testing::internal::CaptureStderr();
    const bool made = on.Make();
    // Unset right after the driver is made and before the ASSERT, so a failure does not leave the
    // scale behind for later tests.
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(made);
    auto& driver = on.Driver();
    const HWND frame = 7;
    ASSERT_TRUE(driver.CreateWindow(frame, 0, 0, 1, 1, "scaled"));
    // Position and size are given unscaled. At scale 3 the window is 150 by 300 at x = 30, its
    // lower edge 60 above the screen's, so its top is at 480 - 60 - 300 = 120.
    driver.Place(frame, 10, 20, 50, 100);
    driver.Show(frame, true);
    const kalorvik::pm::Surface picture = TestPicture(0);
    driver.Present(frame, picture);
    XSync(driver.dpy, False);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.empty(), !c.warns) << err;
    // One line at the most: a bad value must not be complained about again with each later call.
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;

    const Window w = driver.windows.at(frame).window;
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(on.peer, w, &a));
    EXPECT_EQ(a.width, 50 * c.scale);
    EXPECT_EQ(a.height, 100 * c.scale);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(on.peer, w, DefaultRootWindow(on.peer), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 10 * c.scale);
    EXPECT_EQ(480 - (y + a.height), 20 * c.scale);

    XImage* image = XGetImage(on.peer, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int mismatches = 0;
    std::string first;
    for (int dy = 0; dy < a.height; ++dy)
      for (int dx = 0; dx < a.width; ++dx) {
        // Integer division maps each square of screen pixels to one picture pixel. At scale 3,
        // screen pixel (7, 5) is column 2 of row 1 from the top, which is picture.At(2, 98).
        const unsigned long want = picture.At(dx / c.scale, 99 - dy / c.scale);
        const unsigned long got = XGetPixel(image, dx, dy) & 0xFFFFFF;
        // The count goes up only where the pixels differ, because && stops before it otherwise;
        // the first difference alone is kept as text.
        if (got != want && mismatches++ == 0)
          first = "(" + std::to_string(dx) + ", " + std::to_string(dy) + "): " + std::to_string(got);
      }
    XDestroyImage(image);
    EXPECT_EQ(mismatches, 0) << first;
  }
}

// A window manager that makes the window wider than asked (a tiling one
// does): the extra columns are black, the picture stays where it was.
TEST(X11Scale, ColumnsBeyondThePictureAreBlack) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  DriverOnServer on;
  ASSERT_TRUE(on.Start(320, 240)) << "Xvfb did not start";
  ASSERT_TRUE(on.Make());
  auto& driver = on.Driver();
  const HWND frame = 7;
  ASSERT_TRUE(driver.CreateWindow(frame, 10, 20, 50, 100, "wide"));
  driver.Show(frame, true);
  kalorvik::pm::Surface white;
  white.Resize(50, 100);
  // White all over, so the picture cannot be mistaken for the black expected beside it.
  for (auto& p : white.pels) p = 0xFFFFFF;
  driver.Present(frame, white);
  const Window w = driver.windows.at(frame).window;
  // The peer plays the window manager: the window grows from 50 to 75 columns without the driver
  // having asked.
  XResizeWindow(on.peer, w, 75, 100);
  XSync(on.peer, False);
  NoSink sink;
  // Pumps the driver on each call, so it can react to the resize before the pixels are read. A
  // missing image counts as false, which lets WaitFor try again.
  auto columns = [&](int from, int to, unsigned long colour) {
    XSync(driver.dpy, False);
    driver.PumpEvents(sink);
    XImage* image = XGetImage(on.peer, w, 0, 0, 75, 100, AllPlanes, ZPixmap);
    if (!image) return false;
    bool all = true;
    for (int y = 0; y < 100; ++y)
      for (int x = from; x < to; ++x) all = all && (XGetPixel(image, x, y) & 0xFFFFFF) == colour;
    XDestroyImage(image);
    return all;
  };
  EXPECT_TRUE(kalorvik::testing::WaitFor([&] { return columns(50, 75, 0x000000); })) << "not black beyond";
  // Checked after the wait, when the driver has dealt with the new size, so it shows that the
  // redraw left columns 0 to 49 as they were.
  EXPECT_TRUE(columns(0, 50, 0xFFFFFF)) << "the picture went";
}

// Under an EWMH window manager the window asks to be above and on every
// workspace before it is mapped, and leaves focus and stacking to it: no
// raise and no focus request from the driver. Without one it does both.
TEST(X11WindowManagerRules, AboveAndStickyAskedNoRaiseNoFocusAndAttentionCleared) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  DriverOnServer on;
  ASSERT_TRUE(on.Start(320, 240)) << "Xvfb did not start";
  Display* peer = on.peer;
  // Published before the driver is made, so the manager is there whenever the driver looks for
  // one.
  PretendWindowManager(peer);
  // The manager's ear: client messages sent to the root.
  XSelectInput(peer, DefaultRootWindow(peer), SubstructureNotifyMask);
  XSync(peer, False);
  ASSERT_TRUE(on.Make());
  auto& driver = on.Driver();
  const HWND frame = 7;
  ASSERT_TRUE(driver.CreateWindow(frame, 10, 20, 50, 100, "managed"));
  const Window w = driver.windows.at(frame).window;
  const Window focusBefore = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(peer, &f, &revert);
    return f;
  }();

  unsigned long before = XNextRequest(driver.dpy);
  driver.Show(frame, true);
  XSync(driver.dpy, False);
  const std::vector<Atom> states = States(peer, w);
  EXPECT_TRUE(Has(states, XInternAtom(peer, "_NET_WM_STATE_ABOVE", False)));
  EXPECT_TRUE(Has(states, XInternAtom(peer, "_NET_WM_STATE_STICKY", False)));
  const std::vector<long> desktop = kalorvik::testing::LongProperty(peer, w, "_NET_WM_DESKTOP");
  ASSERT_EQ(desktop.size(), 1u);
  // 0xFFFFFFFF stands for all desktops in EWMH. Xlib returns 32-bit items as long and may extend
  // the sign, so the mask makes -1 and 0xFFFFFFFF compare equal.
  EXPECT_EQ(desktop[0] & 0xFFFFFFFFL, 0xFFFFFFFFL) << "not on every desktop";

  // Covered by another window, raised on a tick, activated: nothing goes.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  const Window cover = XCreateWindow(peer, DefaultRootWindow(peer), 0, 0, 320, 240, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &attrs);
  XMapRaised(peer, cover);
  XSync(peer, False);
  NoSink sink;
  driver.PumpEvents(sink);
  // Taken after the pump, so the count covers the two calls alone. X11Raise above has a covered
  // frame and no manager, and there the same Raise does send a request.
  before = XNextRequest(driver.dpy);
  driver.Raise(frame);
  driver.Activate(frame);
  EXPECT_EQ(XNextRequest(driver.dpy), before) << "a raise or a focus change went to the server";
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(peer, &focus, &revert);
  EXPECT_EQ(focus, focusBefore);

  // The call for attention ends with a remove request for the state too.
  EXPECT_TRUE(driver.Flash(frame, true));
  EXPECT_TRUE(driver.Flash(frame, false));
  XSync(driver.dpy, False);
  const Atom netWmState = XInternAtom(peer, "_NET_WM_STATE", False);
  const Atom attention = XInternAtom(peer, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
  bool removed = false;
  ASSERT_TRUE(kalorvik::testing::WaitFor([&] {
    // XNextEvent blocks on an empty queue, so XPending is asked first. The queue also holds
    // notices of windows being mapped and the request that switched the state on; in data.l[0], 0
    // means remove and 1 means add.
    while (XPending(peer) > 0) {
      XEvent ev;
      XNextEvent(peer, &ev);
      removed =
          removed || (ev.type == ClientMessage && ev.xclient.window == w && ev.xclient.message_type == netWmState &&
                      ev.xclient.data.l[0] == 0 && static_cast<Atom>(ev.xclient.data.l[1]) == attention);
    }
    return removed;
  })) << "no request to remove _NET_WM_STATE_DEMANDS_ATTENTION";
}

// A user's request for the window (a click in the tray) goes to the manager
// as a task bar's: source 2, the click's time (0 when none is known), the
// window active until then.
TEST(X11WindowManagerRules, AUsersRequestIsAskedAsATaskBarAsks) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  DriverOnServer on;
  ASSERT_TRUE(on.Start(320, 240)) << "Xvfb did not start";
  Display* peer = on.peer;
  PretendWindowManager(peer);
  const Window root = DefaultRootWindow(peer);
  const Window other = XCreateSimpleWindow(peer, root, 0, 0, 30, 30, 0, 0, 0);
  const Atom netActiveWindow = XInternAtom(peer, "_NET_ACTIVE_WINDOW", False);
  // Makes other the active window as far as the root tells. The request has to name it in
  // data.l[2], so the driver must have read this property.
  XChangeProperty(peer, root, netActiveWindow, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&other), 1);
  XSelectInput(peer, root, SubstructureNotifyMask);
  XSync(peer, False);
  ASSERT_TRUE(on.Make());
  auto& driver = on.Driver();
  const HWND frame = 7;
  ASSERT_TRUE(driver.CreateWindow(frame, 0, 0, 30, 40, "asked"));
  driver.Show(frame, true);
  const Window w = driver.windows.at(frame).window;
  for (const unsigned long time : {4321UL, 0UL}) {
    SCOPED_TRACE(time);
    driver.BringForward(frame, time);
    XSync(driver.dpy, False);
    // New for each time value. The wait empties the queue, so the second round does not count the
    // first round's request, and the size check below catches one sent twice.
    std::vector<XClientMessageEvent> asked;
    ASSERT_TRUE(kalorvik::testing::WaitFor([&] {
      XSync(peer, False);
      while (XPending(peer) > 0) {
        XEvent ev;
        XNextEvent(peer, &ev);
        // Showing the window can send the root messages as well, so only those of this type are
        // collected.
        if (ev.type == ClientMessage && ev.xclient.message_type == netActiveWindow) asked.push_back(ev.xclient);
      }
      return !asked.empty();
    })) << "no _NET_ACTIVE_WINDOW request";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].window, w);
    EXPECT_EQ(asked[0].format, 32);
    EXPECT_EQ(asked[0].data.l[0], 2);
    EXPECT_EQ(static_cast<unsigned long>(asked[0].data.l[1]), time);
    EXPECT_EQ(static_cast<Window>(asked[0].data.l[2]), other);
  }
}

TEST(X11WindowManagerRules, WithoutAManagerItTakesTheFocusAndAsksNoState) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  DriverOnServer on;
  ASSERT_TRUE(on.Start(320, 240)) << "Xvfb did not start";
  // A check window left behind by a manager that went names nothing now.
  const Window stale = PretendWindowManager(on.peer);
  // The root still points to the window and the window still exists, but it no longer names
  // itself. A driver that looked at the root alone would believe a manager runs and leave the
  // focus alone.
  XDeleteProperty(on.peer, stale, XInternAtom(on.peer, "_NET_SUPPORTING_WM_CHECK", False));
  XSync(on.peer, False);
  ASSERT_TRUE(on.Make());
  auto& driver = on.Driver();
  const HWND frame = 7;
  ASSERT_TRUE(driver.CreateWindow(frame, 10, 20, 50, 100, "alone"));
  driver.Show(frame, true);
  driver.Activate(frame);
  XSync(driver.dpy, False);
  const Window w = driver.windows.at(frame).window;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(on.peer, &focus, &revert);
  // With no manager to decide, Activate sets the focus itself, and the empty state list shows that
  // nothing was asked of a manager that is not there.
  EXPECT_EQ(focus, w);
  EXPECT_TRUE(States(on.peer, w).empty());
  // Nobody to ask for a user's request: the show, raise and focus were all.
  const unsigned long before = XNextRequest(driver.dpy);
  // The same call with a manager sends one _NET_ACTIVE_WINDOW message; here the request number
  // must not move.
  driver.BringForward(frame, 4321);
  EXPECT_EQ(XNextRequest(driver.dpy), before);
}
