// A fixture for tests of the program on the platform's test state: headless,
// virtual clock, a scripted ACPI namespace, a scratch directory as the
// current directory (the log lands there), and the program's module
// records back at their values at load.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "client_window.h"
#include "image_buffer.h"
#include "platform_testing.h"
#include "scratch_directory.h"
#include "scripted_namespace.h"
#include "shell_state.h"
#include "thermal_sensor_state.h"
#include "thread_info.h"

namespace kalorvik::testing {

inline void ResetProgramState() {
  ShellState = ShellStateRecord{};
  std::free(ImageBuffer.pixels);
  ImageBuffer = ImageBufferRecord{};
  std::free(OffscreenBitmap.bitmapInfo);
  OffscreenBitmap = OffscreenBitmapRecord{};
  SensorState = ThermalSensorState{};
}

// Tenths of kelvin, as a zone reports a temperature.
inline std::uint64_t TenthsKelvin(double celsius) {
  return static_cast<std::uint64_t>(std::lround(celsius * 10.0) + 2732);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kalorvik::pmtest::Reset();
    ResetProgramState();
    acpi_ = std::make_unique<ScriptedNamespace>();
    scratch_.Enter();
  }

  void TearDown() override {
    kalorvik::pmtest::Reset();
    ResetProgramState();
    acpi_.reset();
  }

  // One zone with the four temperatures the log and the picture use.
  HACPI AddZone(double current, double critical, double passive, double active) {
    HACPI zone = acpi_->AddZone("THM0");
    acpi_->SetInteger(zone, "_TMP", TenthsKelvin(current));
    acpi_->SetInteger(zone, "_CRT", TenthsKelvin(critical));
    acpi_->SetInteger(zone, "_PSV", TenthsKelvin(passive));
    acpi_->SetInteger(zone, "_AC0", TenthsKelvin(active));
    return zone;
  }

  // What main does up to its message loop.
  void CreateWindow() {
    ShellState.mainThreadSlot = QueryThreadInfo(&ShellState.mainThreadId);
    ShellState.hab = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(ShellState.hab, 0);
    WinRegisterClass(ShellState.hab, "WindowClass", ClientWndProc, 0, 0);
    ULONG flags = 0x0C03;
    ShellState.hwndFrame =
        WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "WindowClass", "58", 0, NULLHANDLE, 0, &ShellState.hwndClient);
    ASSERT_NE(ShellState.hwndFrame, NULLHANDLE);
  }

  // Runs the message loop until n more timer messages have been dispatched.
  void RunTicks(unsigned n) {
    QMSG qmsg = {};
    unsigned ticks = 0;
    while (ticks < n && WinGetMsg(ShellState.hab, &qmsg, NULLHANDLE, 0, 0)) {
      WinDispatchMsg(ShellState.hab, &qmsg);
      if (qmsg.msg == WM_TIMER) ++ticks;
    }
    ASSERT_EQ(ticks, n) << "the loop ended early";
  }

  // Resizes the frame so that its client area is cx x cy.
  void ResizeClient(LONG cx, LONG cy) {
    kalorvik::pmtest::WindowInfo frame = kalorvik::pmtest::Window(ShellState.hwndFrame);
    RECTL rect = {frame.x, frame.y, frame.x + cx, frame.y + cy};
    WinCalcFrameRect(ShellState.hwndFrame, &rect, FALSE);
    WinSetWindowPos(ShellState.hwndFrame, HWND_TOP, frame.x, frame.y, rect.xRight - rect.xLeft,
                    rect.yTop - rect.yBottom, SWP_SIZE);
  }

  std::string LogContents() const {
    std::ifstream in(dir_ / "kalor.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::unique_ptr<ScriptedNamespace> acpi_;
  ScratchDirectory scratch_;  // the current directory while the test runs
  const std::filesystem::path dir_ = scratch_.Path();
  HMQ hmq_ = NULLHANDLE;
};

}  // namespace kalorvik::testing
