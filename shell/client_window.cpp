// The client window's procedure and the refresh cycle it runs on every
// timer tick: place or raise the frame, read the zones, adapt the timer,
// ask for attention at the cooling trip, log and draw, set the title, copy
// the picture into the window.
#include "client_window.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "crt.h"
#include "desktop_notification.h"
#include "graphics.h"
#include "image_buffer.h"
#include "panel_tray.h"
#include "shell_state.h"
#include "temperature_log.h"
#include "thermal_readings.h"
#include "thermal_sensor.h"

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr LONG kShortestInterval = 10;
constexpr LONG kLongestInterval = 30000;
constexpr LONG kPlaceLimitX = 2000;

void CreateClient(HWND hwnd) {
  ShellState.hdcClient = WinOpenWindowDC(hwnd);
  SIZEL page = {0, 0};
  ShellState.hpsClient = GpiCreatePS(ShellState.hab, ShellState.hdcClient, &page, GPIA_ASSOC | PU_PELS);
  GpiCreateLogColorTable(ShellState.hpsClient, 0, LCOLF_RGB, 0, 0, nullptr);
  ShellState.timerId = WinStartTimer(ShellState.hab, hwnd, 0, static_cast<ULONG>(ShellState.timerInterval));
}

// The first tick puts the frame where it belongs and shows it; later ticks
// keep it on top.
void PlaceFrame() {
  if (ShellState.firstTick) {
    if (ShellState.placeX > 0 && ShellState.placeX < kPlaceLimitX) {
      RECTL rect = {ShellState.placeX, ShellState.placeY, ShellState.placeX + ShellState.placeWidth,
                    ShellState.placeY + ShellState.placeHeight};
      WinCalcFrameRect(ShellState.hwndFrame, &rect, FALSE);
      WinSetWindowPos(ShellState.hwndFrame, HWND_TOP, ShellState.placeX, ShellState.placeY, rect.xRight - rect.xLeft,
                      rect.yTop - rect.yBottom, SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
    }
    ShellState.firstTick = false;
  } else {
    WinSetWindowPos(ShellState.hwndFrame, HWND_TOP, 1, 1, 2, 2, SWP_ZORDER);
  }
}

// "87.0 C reached the passive cooling temperature 85.0 C", or "... is below
// ... again"; `unit` is "C" on standard error, "°C" on the desktop.
void ComposeAttentionText(char* text, std::size_t size, double current, const char* name, double trip, bool reached,
                          const char* unit) {
  char now[32];
  char limit[32];
  CrtFormatFixed(now, sizeof now, current, 1);
  CrtFormatFixed(limit, sizeof limit, trip, 1);
  if (reached)
    std::snprintf(text, size, "%s %s reached the %s temperature %s %s", now, unit, name, limit, unit);
  else
    std::snprintf(text, size, "%s %s is below the %s temperature %s %s again", now, unit, name, limit, unit);
}

// The notification's body: the same in "°C" and the local time of the
// reading, since the desktop may go on showing it for a minute.
void NotifyDesktop(double current, const char* name, double trip, bool reached, ULONG notice) {
  char text[160];
  ComposeAttentionText(text, sizeof text, current, name, trip, reached, "°C");
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char at[16];
  if (local != nullptr && std::strftime(at, sizeof at, " at %H:%M", local) > 0)
    std::strncat(text, at, sizeof text - std::strlen(text) - 1);
  DesktopNotify(text, notice);
}

void SayOnStderr(double current, const char* name, double trip, bool reached) {
  char text[160];
  ComposeAttentionText(text, sizeof text, current, name, trip, reached, "C");
  CrtMessage("%s", text);
}

// At the passive-cooling temperature (the critical one on a machine without
// passive cooling) the frame asks for attention until the temperature is back
// below; with no screen to show it on, standard error says so instead, and
// says the critical trip above the passive one as well. Reaching the critical
// temperature above the passive one escalates. The desktop's notification
// follows every change of the two.
void CallForAttention(const ThermalReadings& readings) {
  const bool passive = readings.passive != 0.0;
  const double trip = passive ? readings.passive : readings.critical;
  const bool wanted = trip != 0.0 && readings.current >= trip;
  const bool escalated = wanted && passive && readings.critical != 0.0 && readings.current >= readings.critical;
  if (wanted == ShellState.attention && escalated == ShellState.escalated) return;
  const char* name = passive ? "passive cooling" : "critical";
  const bool attentionChanged = wanted != ShellState.attention;
  const bool escalationChanged = escalated != ShellState.escalated;
  if (attentionChanged) {
    ShellState.attention = wanted;
    ShellState.attentionUnseen = !WinFlashWindow(ShellState.hwndFrame, wanted ? TRUE : FALSE);
  }
  if (ShellState.attentionUnseen) {
    // In the order the temperature passes the trips.
    if (attentionChanged && wanted) SayOnStderr(readings.current, name, trip, true);
    if (escalationChanged) SayOnStderr(readings.current, "critical", readings.critical, escalated);
    if (attentionChanged && !wanted) SayOnStderr(readings.current, name, trip, false);
  }
  const bool wasEscalated = ShellState.escalated;
  ShellState.escalated = escalated;
  if (escalated)
    NotifyDesktop(readings.current, "critical", readings.critical, true, DN_ESCALATION);
  else if (wanted && wasEscalated)
    NotifyDesktop(readings.current, "critical", readings.critical, false, DN_ATTENTION);
  else
    NotifyDesktop(readings.current, name, trip, wanted,
                  !wanted   ? DN_BELOW
                  : passive ? DN_ATTENTION
                            : DN_CRITICAL_ATTENTION);
}

// The panel's tray shows the title's degrees on the attention's colour: the
// critical one at the critical trip, also where it is the only trip.
void ShowInPanelTray(const char* degrees, const ThermalReadings& readings) {
  ULONG level = PT_NORMAL;
  if (ShellState.attention) level = ShellState.escalated || readings.passive == 0.0 ? PT_CRITICAL : PT_PASSIVE;
  PanelTrayUpdate(degrees, level, readings.passive, readings.critical);
}

void Tick(HWND hwnd) {
  PlaceFrame();
  LONG nextInterval = ShellState.timerInterval;
  RefreshDisplay(hwnd, ShellState.hpsClient, &nextInterval);
  if (nextInterval != ShellState.timerInterval) {
    WinStopTimer(ShellState.hab, hwnd, ShellState.timerId);
    ShellState.timerInterval = nextInterval;
    ShellState.timerId = WinStartTimer(ShellState.hab, hwnd, 0, static_cast<ULONG>(ShellState.timerInterval));
  }
}

}  // namespace

LONG TimerIntervalForPeriod(double period, LONG currentInterval) {
  if (!(period > 0.0)) return currentInterval;
  // Held in double first: a huge period must not overflow the conversion.
  double interval = std::trunc(period * kMillisecondsPerSecond);
  if (interval < kShortestInterval) return kShortestInterval;
  if (interval > kLongestInterval) return kLongestInterval;
  return static_cast<LONG>(interval);
}

int RefreshDisplay(HWND hwnd, HPS hps, LONG* nextInterval) {
  int sizeChanged = 0;
  RECTL rect = {};
  WinQueryWindowRect(hwnd, &rect);
  LONG width = rect.xRight - rect.xLeft + 1;
  LONG height = rect.yTop - rect.yBottom;
  if (width < 1 || height < 1) return -1;

  SizeImageBuffer(0, 0, width, height);

  ThermalReadings readings = {};
  double period = 0.0;
  ReadThermalZones(&readings, &period);
  *nextInterval = TimerIntervalForPeriod(period, *nextInterval);
  CallForAttention(readings);

  LogAndDrawReadings(width, height, &readings);

  // Where no zone gave a temperature, a number in the title would claim one.
  char title[80] = "no sensor";
  if (!ThermalSensorMissing()) CrtFormatFixed(title, sizeof title, readings.current, 0);
  WinSetWindowText(ShellState.hwndFrame, title);
  ShowInPanelTray(ThermalSensorMissing() ? nullptr : title, readings);

  if (width != ShellState.lastWidth || height != ShellState.lastHeight) sizeChanged = 1;
  BlitImageBuffer(hwnd, hps, rect, sizeChanged);

  ShellState.lastWidth = width;
  ShellState.lastHeight = height;
  return 0;
}

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      CreateClient(hwnd);
      return MRFROMLONG(0);
    case WM_ADJUSTWINDOWPOS: {
      MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
      std::printf("WM_ADJUSTWINDOWPOS rc=%x\n", static_cast<unsigned>(LONGFROMMR(result)));
      return result;
    }
    case WM_TIMER:
      Tick(hwnd);
      return MRFROMLONG(0);
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
