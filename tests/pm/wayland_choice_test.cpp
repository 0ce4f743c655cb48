// The wayland driver's decisions before it shows anything: which shell on
// which compositor, which sockets it refuses to try, and whether an X server
// answers for the hand-over to the x11 driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_process.h"
#include "scratch_directory.h"
#include "wayland_choice.h"

namespace {

using kalorvik::pm::wl::ChooseShell;
using kalorvik::pm::wl::Offer;
using kalorvik::pm::wl::Shell;

Offer Wlroots() {
  Offer o;
  o.compositor = o.shm = o.layerShell = o.xdgShell = o.otherWlrManagers = true;
  return o;
}
// What KWin 5.27 offers: layer-shell and zwlr_data_control_manager_v1 beside
// its plasma shell and decoration manager.
Offer Kwin() {
  Offer o;
  o.compositor = o.shm = o.layerShell = o.xdgShell = o.decoration = o.otherWlrManagers = o.plasmaShell = true;
  return o;
}
// sway 1.7: the same but for the plasma shell (its org_kde_kwin_* globals
// tell nothing).
Offer Sway() {
  // Starting from Kwin() keeps the plasma shell as the single difference, so the table below pins
  // that flag: with an X server KWin is handed over while sway keeps the layer shell.
  Offer o = Kwin();
  o.plasmaShell = false;
  return o;
}
Offer Mutter() {
  Offer o;
  // Without layerShell the choice can only be the toplevel shell. gtkShell is what sets this offer
  // apart from Weston(), which stays with wayland even when an X server is there.
  o.compositor = o.shm = o.xdgShell = o.gtkShell = true;
  return o;
}
Offer Weston() {
  Offer o;
  o.compositor = o.shm = o.xdgShell = true;
  return o;
}
Offer LayerShellOnly() {
  Offer o;
  o.compositor = o.shm = o.layerShell = true;
  return o;
}

TEST(WaylandChoiceTest, EachCompositorGetsItsShellOrTheX11Driver) {
  struct Case {
    const char* what;
    Offer offer;
    bool forced, xServer;
    bool chosen;  // false: handed over to the next driver
    // Compared only when chosen is true; in a handed-over row it merely decides the value the
    // variable starts with.
    Shell shell;
  };
  const Case cases[] = {
      {"wlroots with XWayland", Wlroots(), false, true, true, Shell::kLayer},
      {"wlroots without X", Wlroots(), false, false, true, Shell::kLayer},
      {"KWin with XWayland", Kwin(), false, true, false, Shell::kLayer},
      {"KWin without X", Kwin(), false, false, true, Shell::kLayer},
      {"KWin forced", Kwin(), true, true, true, Shell::kLayer},
      {"sway with XWayland", Sway(), false, true, true, Shell::kLayer},
      {"sway without X", Sway(), false, false, true, Shell::kLayer},
      {"mutter with XWayland", Mutter(), false, true, false, Shell::kToplevel},
      {"mutter without X", Mutter(), false, false, true, Shell::kToplevel},
      {"mutter forced", Mutter(), true, true, true, Shell::kToplevel},
      {"weston with X", Weston(), false, true, true, Shell::kToplevel},
      {"weston without X", Weston(), false, false, true, Shell::kToplevel},
      {"layer shell alone with X", LayerShellOnly(), false, true, true, Shell::kLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the shell the case does not expect, so a ChooseShell that returned true without
    // setting it would fail: a row expecting kLayer starts at kToplevel.
    Shell shell = c.shell == Shell::kLayer ? Shell::kToplevel : Shell::kLayer;
    std::string why;
    EXPECT_EQ(ChooseShell(c.offer, c.forced, c.xServer, shell, why), c.chosen) << why;
    if (c.chosen) {
      EXPECT_EQ(shell, c.shell);
    } else {
      EXPECT_NE(why.find("XWayland"), std::string::npos) << why;
    }
  }
}

TEST(WaylandChoiceTest, ACompositorWithoutBuffersOrShellIsRefusedEvenWhenForced) {
  struct Case {
    const char* what;
    Offer offer;
    const char* said;
  };
  // Each offer is one accepted above with a single flag taken away. Weston has no layer shell, so
  // without xdgShell it has no shell left.
  Offer noShm = Wlroots(), noShell = Weston(), noCompositor = Weston();
  noShm.shm = false;
  noShell.xdgShell = false;
  noCompositor.compositor = false;
  const Case cases[] = {
      {"no wl_shm", noShm, "wl_shm"},
      {"no shell", noShell, "no shell"},
      {"no wl_compositor", noCompositor, "wl_compositor"},
  };
  for (const Case& c : cases) {
    for (bool forced : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (forced ? ", forced" : ""));
      Shell shell{};
      std::string why;
      // xServer is false, so the refusal cannot be a hand-over to X; the reason must name what the
      // offer lacks.
      EXPECT_FALSE(ChooseShell(c.offer, forced, false, shell, why));
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
  }
}

TEST(WaylandChoiceTest, SocketsThatCannotBeTheCompositorsAreNotTried) {
  kalorvik::testing::ScratchDirectory scratch("kalorvik-wl-choice");
  const std::string own = scratch.Path().string();
  struct Case {
    const char* what;
    const char* display;
    const char* runtime;
    const char* said;  // null: the path is tried
    std::string path;
  };
  // A Unix socket address on Linux has 108 bytes for its path, so 120 characters do not fit even
  // before a directory is put in front.
  const std::string longName(120, 'w'), longPath = "/" + longName;
  // The table holds pointers into own, longName and longPath, so those strings must stay unchanged
  // and outlive it. The scratch directory exists and belongs to the user running the test, so the
  // rows using it get past the directory checks and reach the path itself.
  const Case cases[] = {
      {"a name under the runtime directory", "wayland-1", own.c_str(), nullptr, own + "/wayland-1"},
      {"an absolute path", "/run/elsewhere/wayland-0", nullptr, nullptr, "/run/elsewhere/wayland-0"},
      {"no runtime directory", "wayland-1", nullptr, "XDG_RUNTIME_DIR is not set", ""},
      {"an empty runtime directory", "wayland-1", "", "XDG_RUNTIME_DIR is not set", ""},
      {"a runtime directory that is not there", "wayland-1", "/nonexistent/run", "is not a directory", ""},
      {"a name too long for a socket", longName.c_str(), own.c_str(), "too long", ""},
      {"an absolute path too long", longPath.c_str(), nullptr, "too long", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path, why;
    const bool ok = kalorvik::pm::wl::SocketPath(c.display, c.runtime, path, why);
    if (!c.said) {
      EXPECT_TRUE(ok) << why;
      EXPECT_EQ(path, c.path);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
  }
}

TEST(WaylandChoiceTest, ARuntimeDirectoryOfAnotherUserIsRefused) {
  // The root directory belongs to root; run as root, a directory handed to
  // nobody stands in for another user's.
  kalorvik::testing::ScratchDirectory scratch("kalorvik-wl-owner");
  std::string other = "/";
  if (geteuid() == 0) {
    other = scratch.Path().string();
    // Giving a directory away takes root, hence the branch. Were this to fail unnoticed, the
    // directory would still be the test's own and the refusal below would not be exercised.
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  }
  std::string path, why;
  EXPECT_FALSE(kalorvik::pm::wl::SocketPath("wayland-1", other.c_str(), path, why));
  EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
}

TEST(WaylandChoiceTest, AnXServerAnswersOnlyWhenItsSocketTakesAConnection) {
  EXPECT_FALSE(kalorvik::pm::wl::XServerAnswers(nullptr));
  EXPECT_FALSE(kalorvik::pm::wl::XServerAnswers(""));
  EXPECT_FALSE(kalorvik::pm::wl::XServerAnswers("nonsense"));
  // A well-formed name, unlike the three before it, but with no server expected to listen at that
  // number.
  EXPECT_FALSE(kalorvik::pm::wl::XServerAnswers(":4711"));
  // Not tried over the network: taken as there.
  EXPECT_TRUE(kalorvik::pm::wl::XServerAnswers("otherhost:0"));

  kalorvik::testing::ScratchDirectory scratch("kalorvik-wl-x");
  kalorvik::testing::PrivateXServer x;
  // The skip comes after the checks that need no server, so those run even without Xvfb.
  if (!x.Start(scratch.Path(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  EXPECT_TRUE(kalorvik::pm::wl::XServerAnswers(x.Name().c_str())) << x.Name();
  // The same local server in its other spellings: for a name of :5 these are :5.0 with a screen
  // number and unix:5 with a host part that means the local socket.
  EXPECT_TRUE(kalorvik::pm::wl::XServerAnswers((x.Name() + ".0").c_str())) << x.Name();
  EXPECT_TRUE(kalorvik::pm::wl::XServerAnswers(("unix" + x.Name()).c_str())) << x.Name();
}

}  // namespace
