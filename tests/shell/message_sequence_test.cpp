// The client window's life as a table of the messages each step hands the
// window procedures and what the step leaves behind, read from the
// platform's recording of every message delivered.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "log_lines.h"
#include "program_fixture.h"

namespace kalorvik::testing {
namespace {

enum class To { Frame, Client };

struct Delivered {
  To to;
  ULONG msg;
  bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os) {
  *os << (d.to == To::Frame ? "frame " : "client ") << "0x" << std::hex << d.msg;
}

// What a step leaves behind; the frame's fields only while it exists.
struct After {
  bool frameExists;
  bool visible;
  const char* title;
  unsigned raises;  // WinSetWindowPos calls that raised the frame
  unsigned runningTimers;
  std::size_t logLines;
  std::size_t bitmaps;  // made since the start
  const char* output;   // what standard output begins with ("" for nothing)
};

class MessageSequenceTest : public ProgramTest {
 protected:
  // Runs the loop as main does until WinGetMsg gives FALSE.
  void RunUntilQuit() {
    QMSG qmsg = {};
    while (WinGetMsg(ShellState.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(ShellState.hab, &qmsg);
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    EXPECT_FALSE(kalorvik::pmtest::LoopStarved());
  }

  std::vector<Delivered> DeliveredSince(std::size_t first) const {
    std::vector<Delivered> out;
    const std::vector<kalorvik::pmtest::MessageRecord> all = kalorvik::pmtest::Messages();
    for (std::size_t i = first; i < all.size(); ++i) {
      EXPECT_TRUE(all[i].hwnd == ShellState.hwndFrame || all[i].hwnd == ShellState.hwndClient)
          << "a message to window " << all[i].hwnd;
      out.push_back({all[i].hwnd == ShellState.hwndFrame ? To::Frame : To::Client, all[i].msg});
    }
    return out;
  }

  std::size_t LogLines() const {
    const kalorvik::testing::LogLines log = SplitLog(LogContents());
    EXPECT_TRUE(WellFormed(log));
    return log.lines.size();
  }
};

TEST_F(MessageSequenceTest, FromCreationToDestruction) {
  AddZone(39.5, 32, 30, 35);
  kalorvik::pmtest::RecordMessages(true);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<Delivered> delivered;
    After after;
  };
  const Step steps[] = {
      {"creation", [&] { CreateWindow(); }, {{To::Client, WM_CREATE}}, {true, false, "58", 0, 1, 0, 0, ""}},
      // Placed and shown: the frame's adjustment carries over to the client,
      // whose procedure prints the default result.
      {"first WM_TIMER",
       [&] { RunTicks(1); },
       {{To::Client, WM_TIMER}, {To::Frame, WM_ADJUSTWINDOWPOS}, {To::Client, WM_ADJUSTWINDOWPOS}},
       {true, true, "40", 1, 1, 1, 1, "WM_ADJUSTWINDOWPOS rc=0\nThermal zone \"THM0\"\n"}},
      // Only raised: a z-order change alone adjusts nothing.
      {"later WM_TIMER", [&] { RunTicks(1); }, {{To::Client, WM_TIMER}}, {true, true, "40", 2, 1, 2, 1, ""}},
      // The default processing of the close request ends the loop.
      {"WM_CLOSE",
       [&] {
         WinPostMsg(ShellState.hwndFrame, WM_CLOSE, nullptr, nullptr);
         RunUntilQuit();
       },
       {{To::Frame, WM_CLOSE}, {To::Client, WM_CLOSE}},
       {true, true, "40", 2, 1, 2, 1, ""}},
      {"WinDestroyWindow",
       [&] { WinDestroyWindow(ShellState.hwndFrame); },
       {{To::Client, WM_DESTROY}, {To::Frame, WM_DESTROY}},
       {false, false, "", 0, 0, 2, 1, ""}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t first = kalorvik::pmtest::Messages().size();
    ::testing::internal::CaptureStdout();
    step.act();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(DeliveredSince(first), step.delivered);

    const kalorvik::pmtest::WindowInfo frame = kalorvik::pmtest::Window(ShellState.hwndFrame);
    const After& after = step.after;
    EXPECT_EQ(kalorvik::pmtest::Exists(ShellState.hwndFrame), after.frameExists);
    if (kalorvik::pmtest::Exists(ShellState.hwndFrame)) {
      EXPECT_EQ(frame.visible, after.visible);
      EXPECT_EQ(frame.title, after.title);
      EXPECT_EQ(kalorvik::pmtest::Calls(ShellState.hwndFrame).raises, after.raises);
    }
    EXPECT_EQ(kalorvik::pmtest::RunningTimers(), after.runningTimers);
    EXPECT_EQ(LogLines(), after.logLines);
    EXPECT_EQ(kalorvik::pmtest::Bitmaps().size(), after.bitmaps);
    EXPECT_EQ(output.substr(0, std::string(after.output).size()), after.output);
    if (after.output[0] == '\0') {
      EXPECT_EQ(output, "");
    }
  }
}

}  // namespace
}  // namespace kalorvik::testing
