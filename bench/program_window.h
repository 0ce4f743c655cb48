// The program up to its message loop, for the benchmarks that tick the real
// window procedure and message loop, headless under the virtual clock: the
// window lives on across a benchmark's runs, as it does in the program.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "client_window.h"
#include "platform_testing.h"
#include "shell_state.h"
#include "thermal_readings.h"
#include "thermal_sensor.h"
#include "thermal_sensor_state.h"
#include "thread_info.h"

namespace kalorvik::bench {

// The sensor's first reading, its zone report kept out of the figures.
inline void DiscoverQuietly() {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (saved < 0 || null < 0) std::abort();
  dup2(null, STDOUT_FILENO);
  ThermalReadings readings = {};
  double period = 0.0;
  ReadThermalZones(&readings, &period);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null);
}

// Discovery at once, then what main does before its loop; once only.
inline void CreateProgramWindow() {
  static bool created = false;
  if (created) return;
  created = true;
  kalorvik::pmtest::Reset();
  kalorvik::pmtest::UseVirtualClock();
  SensorState = ThermalSensorState{};
  DiscoverQuietly();
  ShellState.mainThreadSlot = QueryThreadInfo(&ShellState.mainThreadId);
  ShellState.hab = WinInitialize(0);
  WinCreateMsgQueue(ShellState.hab, 0);
  WinRegisterClass(ShellState.hab, "WindowClass", ClientWndProc, 0, 0);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SHELLPOSITION | FCF_TASKLIST;
  ShellState.hwndFrame =
      WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "WindowClass", "58", 0, NULLHANDLE, 0, &ShellState.hwndClient);
  if (ShellState.hwndFrame == NULLHANDLE) std::abort();
}

// A benchmark's scene (its sysfs tree and directories), made at its first
// use and kept for the whole program.
template <typename Scene>
Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The scene first, then the window: the window reads its tree.
template <typename Scene>
void CreateWindowOnce() {
  TheScene<Scene>();
  CreateProgramWindow();
}

// Runs the loop until one timer message has been dispatched.
inline void RunOneTick() {
  QMSG qmsg = {};
  while (WinGetMsg(ShellState.hab, &qmsg, NULLHANDLE, 0, 0)) {
    WinDispatchMsg(ShellState.hab, &qmsg);
    if (qmsg.msg == WM_TIMER) return;
  }
  std::abort();
}

}  // namespace kalorvik::bench
