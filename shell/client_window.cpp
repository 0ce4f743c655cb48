// The client window's procedure and the refresh cycle it runs on every
// timer tick: place or raise the frame, read the zones, adapt the timer,
// ask for attention at the cooling trip, log and draw, set the title, copy
// the picture into the window.
#include "client_window.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "crt.h"
#include "desktop_notification.h"
#include "graphics.h"
#include "image_buffer.h"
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
// ... again".
void ComposeAttentionText(char* text, std::size_t size, double current, const char* name, double trip, bool reached) {
  char now[32];
  char limit[32];
  CrtFormatFixed(now, sizeof now, current, 1);
  CrtFormatFixed(limit, sizeof limit, trip, 1);
  if (reached)
    std::snprintf(text, size, "%s C reached the %s temperature %s C", now, name, limit);
  else
    std::snprintf(text, size, "%s C is below the %s temperature %s C again", now, name, limit);
}

// At the passive-cooling temperature (the critical one on a machine without
// passive cooling) the frame asks for attention until the temperature is back
// below; with no screen to show it on, standard error says so instead.
// Reaching the critical temperature above the passive one escalates. The
// desktop's notification follows every change of the two.
void CallForAttention(const ThermalReadings& readings) {
  const bool passive = readings.passive != 0.0;
  const double trip = passive ? readings.passive : readings.critical;
  const bool wanted = trip != 0.0 && readings.current >= trip;
  const bool escalated = wanted && passive && readings.critical != 0.0 && readings.current >= readings.critical;
  if (wanted == ShellState.attention && escalated == ShellState.escalated) return;
  const char* name = passive ? "passive cooling" : "critical";
  char text[160];
  if (wanted != ShellState.attention) {
    ShellState.attention = wanted;
    if (!WinFlashWindow(ShellState.hwndFrame, wanted ? TRUE : FALSE)) {
      ComposeAttentionText(text, sizeof text, readings.current, name, trip, wanted);
      CrtMessage("%s", text);
    }
  }
  const bool wasEscalated = ShellState.escalated;
  ShellState.escalated = escalated;
  if (escalated) {
    ComposeAttentionText(text, sizeof text, readings.current, "critical", readings.critical, true);
    DesktopNotify(text, DN_ESCALATION);
  } else if (wanted && wasEscalated) {
    ComposeAttentionText(text, sizeof text, readings.current, "critical", readings.critical, false);
    DesktopNotify(text, DN_ATTENTION);
  } else {
    ComposeAttentionText(text, sizeof text, readings.current, name, trip, wanted);
    DesktopNotify(text, !wanted ? DN_BELOW : passive ? DN_ATTENTION : DN_CRITICAL_ATTENTION);
  }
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
