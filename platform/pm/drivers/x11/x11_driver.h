// The x11 driver: each frame is one top-level X window whose inside is the
// client area; the window manager draws the title bar around it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "../display_driver.h"
#include "x11_placement.h"
#include "x11_symbols.h"

namespace kalorvik::pm::x11 {

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, motifHints, netWmWindowType, netWmWindowTypeNormal,
      netWmWindowTypeDialog, netWmState, netWmStateModal, netWmStateAbove, netActiveWindow, netWmPid, netWmIcon,
      netWorkarea, netFrameExtents, netCurrentDesktop, netNumberOfDesktops, netSupportingWmCheck, netWmStateSticky,
      netWmStateDemandsAttention, netWmStrut, netWmStrutPartial, netWmDesktop;
  // The system tray: this screen's selection, its messages, the embedding.
  Atom netSystemTray, netSystemTrayOpcode, manager, xembedInfo;
};

// How the screen's visual takes a 0xRRGGBB colour, worked out once.
struct PixelLayout {
  enum class Kind {
    kUnknown,  // not worked out yet
    kRgb32,    // 8 bits a channel at 0xFF0000/0xFF00/0xFF, 32 bits a pixel: whole rows stored
    kMasks,    // TrueColor of another layout: each channel's bits through a table
    kCells,    // colour cells of a colormap (PseudoColor, DirectColor, StaticColor, gray)
    kNone,     // cannot be drawn on; said once
  };
  Kind kind = Kind::kUnknown;
  bool swapBytes = false;                                        // kRgb32 for a server of the other byte order
  unsigned long red[256] = {}, green[256] = {}, blue[256] = {};  // kMasks
  std::unordered_map<std::uint32_t, unsigned long> cells;        // kCells: colours met so far
  std::vector<XColor> palette;                                   // kCells: the colormap's cells, once allocation fails
  bool allocationFailed = false;
};

// What is still to be checked of where the window manager put the frame.
enum class FrameCheck {
  kNone,
  kScaleAndPlace,        // at the first map: the scale its decorations allow, then its place
  kPlaceWhenConfigured,  // its place, at the ConfigureNotify that answers a new scale
  kPlace,
};

struct XWindowRec {
  Window window = 0;
  int cx = 1, cy = 1;  // the client area in device pixels
  bool mapped = false;
  std::string title;
  XImage* shown = nullptr;               // the last presented pixels, repainted on Expose
  std::vector<std::uint32_t> presented;  // the same as the core handed them over
  bool urgent = false;
  bool unobscured = false;  // the server says nothing covers it
  int scale = 1;            // a platform pixel is scale x scale device pixels
  bool managed = false;     // an EWMH window manager keeps it in view and decides the focus
  bool destroyed = false;   // by another client
  // What was held back while the server could not take it, sent when it can.
  bool titleBehind = false, hintsBehind = false, mapBehind = false, pictureBehind = false;
  bool placeBehind = false, activateBehind = false, forwardBehind = false;
  unsigned long forwardTime = 0;  // of the user's request held back
  int placeX = 0, placeY = 0;     // the platform's position and size last asked for
  int placeCx = 1, placeCy = 1;
  Rect asked;               // the client's rectangle last asked for, on the root
  bool placedOnce = false;  // mapped once: the window manager has placed it
  FrameCheck frameCheck = FrameCheck::kNone;
  unsigned long frameCheckAfter = 0;  // the request a ConfigureNotify must answer
  bool frameCheckBehind = false;
  FrameExtents extents;  // the manager's frame around it, as seen then
  Surface held;          // pixels presented while held back
};

// The tray icon: what it shows, the tray manager it is docked with and its
// window there (x11_tray_icon.cpp).
struct TrayIconRec {
  bool wanted = false;  // shown until withdrawn
  tray::TrayContent content;
  Window manager = None;  // the selection's owner, watched for its end
  // The request that began watching it: an event from before is about an
  // earlier window of the same id (a tray that ended, its id given again).
  unsigned long managerSince = 0;
  Window icon = None;         // our window, docked with the manager
  bool embedded = false;      // the manager has taken it in
  int width = 0, height = 0;  // as the tray sized it
  int docks = 0;              // dock requests to this manager
  XImage* shown = nullptr;    // the picture as painted, put again on Expose
  tray::TrayContent painted;
  // What waits for the server: a look for the manager, a dock, a paint, a
  // window of ours to destroy.
  bool lookBehind = false, dockBehind = false, paintBehind = false;
  Window doomed = None;
  bool complained = false;  // the one line on standard error is said
};

class X11Driver final : public DisplayDriver {
 public:
  explicit X11Driver(Display* display);
  ~X11Driver() override;

  const char* Name() const override { return "x11"; }
  bool CreateWindow(HWND frame, int x, int y, int cx, int cy, const std::string& titleUtf8) override;
  void DestroyWindow(HWND frame) override;
  void SetTitle(HWND frame, const std::string& titleUtf8) override;
  void Place(HWND frame, int x, int y, int cx, int cy) override;
  void Show(HWND frame, bool visible) override;
  void Raise(HWND frame) override;
  void Activate(HWND frame) override;
  void BringForward(HWND frame, unsigned long userTime) override;
  void Beep() override;
  bool Flash(HWND frame, bool on) override;
  void Present(HWND frame, const Surface& pels) override;
  ULONG MessageBox(const std::string& captionUtf8, const std::string& textUtf8, ULONG style, ModalWait& wait) override;
  bool ShowTrayIcon(const tray::TrayContent& content) override;
  void WithdrawTrayIcon() override;
  int EventFd() const override;
  void PumpEvents(DriverSink& sink) override;

  // Used across the driver's files.
  bool Alive() const;
  // True when a request can go now without waiting: the connection is
  // alive, the server answers and the socket has room. Otherwise what is
  // held back is noted and sent by CatchUp once it can.
  bool CanSend();
  void CatchUp();
  // Maps or unmaps the window as `mapped` says, with the states asked at map.
  void MapAsShown(XWindowRec& w);
  // The first MapNotify: the window manager has placed the frame. Its place
  // and size are checked once, and a call for attention made before goes now.
  void FirstMapped(HWND frame, XWindowRec& w);
  // A ConfigureNotify, its serial the request last processed then.
  void Configured(HWND frame, XWindowRec& w, unsigned long serial);
  // The client's and the frame's rectangles on the root, as the server has them.
  bool ReadPlaced(Window window, Rect& client, Rect& frame);
  // Where the window manager put the frame, against where it was asked to
  // be and the scale its decorations allow; corrected once.
  void CheckFrame(HWND frame, XWindowRec& w);
  void Rescaled(HWND frame, XWindowRec& w, int oldScale);
  void HandleEvent(const XEvent& ev);  // events of the frames
  // Events of the tray icon, its manager and the root's MANAGER messages:
  // true when the event was the tray's.
  bool HandleTrayEvent(const XEvent& ev);
  // Sends what the tray icon waits for, when the server can take it.
  void TendTrayIcon();
  void Repaint(XWindowRec& w, int x, int y, int width, int height);
  void WriteTitle(Window window, const std::string& titleUtf8);
  void SetFixedSize(Window window, int x, int yTop, int cx, int cy, int gravity);
  // Where the client goes, in device pixels, and its scale.
  Rect ClientGeometry(int x, int y, int cx, int cy, const FrameExtents& extents, int& scale);
  void WriteWmHints(Window window, bool urgent);
  void WriteIdentity(Window window);
  // The screen, its monitors, the work area or the docks' struts.
  ScreenLayout ReadLayout();
  // The chosen monitor's work area: where the platform's origin is.
  XRectangle WorkArea();
  // An EWMH window manager answers for the screen (its check window names itself).
  bool EwmhManagerRuns();
  // _NET_WM_STATE of the window: add (1) or remove (0) up to two states.
  void ChangeState(Window window, long action, Atom first, Atom second);
  // The visual's form of each pixel of `pels` into `image` (rows top-down),
  // each as scale x scale device pixels.
  bool Convert(const Surface& pels, XImage* image, int scale);
  void LearnLayout();
  unsigned long CellFor(std::uint32_t rgb);

  Display* dpy;
  int screen;
  Atoms atoms{};
  GC gc = nullptr;
  PixelLayout layout;
  std::map<HWND, XWindowRec> windows;
  std::vector<HWND> pendingCloses;
  TrayIconRec tray;
  int wantedScale = 1;  // from the user's settings, before it must fit the monitor
  bool behind = false;  // something was held back
  // A click on the tray icon, told to the sink once the events are handled.
  bool forwardAsked = false;
  unsigned long forwardAskedAt = 0;  // its server time
};

// Set once Xlib has found the connection broken.
bool ConnectionLost(Display* dpy);

// With the reason in `why` when there is one to say ("no answer").
std::unique_ptr<DisplayDriver> CreateX11Driver(const char* displayName, std::string& why);

}  // namespace kalorvik::pm::x11
