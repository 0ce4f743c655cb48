// The built program against an X server or clients that work against it:
// root properties any client may set, a server that accepts and never
// answers, one that stops while the program runs, and a window destroyed by
// another client. In each the log gets its line on every tick and one
// SIGTERM ends the program with status 0 and whole lines.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "program_run.h"
#include "window_geometry.h"
#include "x_windows.h"

// After gtest: Xlib's macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace kalorvik::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 640, kScreenHeight = 480;
// Ending after one SIGTERM: about a second is wanted, this is generous.
constexpr auto kEndDeadline = 3s;
// Ticks the fault lasts for, each a log line.
constexpr std::size_t kFaultTicks = 5;

// A listening TCP socket at 127.0.0.1:6000+N for a display number N of its
// own: the program's connection is accepted and nothing is ever written.
class SilentServer {
 public:
  bool Start() {
    for (int n = 300; n < 600 && fd_ < 0; ++n) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0) {
        number_ = n;
      } else {
        close(fd_);
        fd_ = -1;
      }
    }
    if (fd_ >= 0) fcntl(fd_, F_SETFL, O_NONBLOCK);
    return fd_ >= 0;
  }
  std::string Name() const { return "127.0.0.1:" + std::to_string(number_); }
  // True once a client has connected; its connection is kept, unanswered.
  bool Accept() {
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) clients_.push_back(c);
    return !clients_.empty();
  }
  ~SilentServer() {
    for (int c : clients_) close(c);
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1, number_ = -1;
  std::vector<int> clients_;
};

// An X server stopped with SIGSTOP runs again when this goes, whatever the
// test did meanwhile: nothing talks to a stopped server.
struct Stopped {
  explicit Stopped(pid_t pid) : pid(pid) { kill(pid, SIGSTOP); }
  void Continue() {
    if (pid > 0) kill(pid, SIGCONT);
    pid = -1;
  }
  ~Stopped() { Continue(); }
  pid_t pid;
};

enum class Fault {
  kRootProperties,  // set on the root before the start
  kSilentServer,
  kStoppedServer,       // SIGTERM while it is stopped
  kStoppedThenRunning,  // the window catches up once it runs again
  kWindowDestroyedByPeer,
};

struct RootProperty {
  const char* name;
  std::vector<long> items;
};

struct Case {
  const char* what;
  Fault fault;
  std::vector<RootProperty> root = {};
};

// Shown when a row fails.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

class HostileXE2eTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}},
                        "\\_TZ_.THM0");
  }

  std::size_t LogLineCount() const { return ReadLog(run_.LogPath()).lines.size(); }
  // Whole lines, each as written, and at least one.
  void ExpectLogWhole() const {
    const LogLines log = ReadLog(run_.LogPath());
    EXPECT_TRUE(kalorvik::testing::WellFormed(log));
    EXPECT_FALSE(log.lines.empty()) << "no log line";
  }
  // Waits for `more` lines beyond `from` (more when the ticks come faster
  // than this looks), the zone's temperature flipping at each so that the
  // title and the picture change on every tick. Stops at a wrong line, a
  // tick that never comes, or the program's end.
  std::size_t LinesWhileFlipping(std::size_t from, std::size_t more) {
    std::size_t seen = from;
    while (seen < from + more) {
      temperature_ = temperature_ == 20000 ? 80000 : 20000;
      run_.Tree().SetZoneFile(0, "temp", std::to_string(temperature_) + "\n");
      bool ended = false;
      const ::testing::AssertionResult ticked = WaitForLog(
          run_.LogPath(),
          [&](const LogLines& log) { return log.lines.size() > seen || (ended = !run_.Program().Running()); }, 5s);
      if (!ticked) {
        ADD_FAILURE() << ticked.message();
        break;
      }
      seen = LogLineCount();
      if (ended) break;
    }
    return seen - from;
  }
  // Status 0 within the deadline of one SIGTERM, the log whole; the time it took.
  void OneSigtermEndsIt(const char* what) {
    EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM, kEndDeadline));
    std::printf("[ figure   ] %s: ended %lld ms after SIGTERM\n", what,
                static_cast<long long>(run_.SignalToEnd().count()));
    ExpectLogWhole();
  }
  // The window's lower-left corner from the screen's, as the platform counts.
  void ExpectAtItsPlaceOnTheWholeScreen(Display* d, Window w) {
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child);
    EXPECT_EQ(rootX, kWindowX);
    EXPECT_EQ(kScreenHeight - (rootY + a.height), kWindowY);
  }

  // One case from the start to the program's end.
  void Run(const Case& c) {
    temperature_ = 39500;
    run_.Tree().SetZoneFile(0, "temp", "39500\n");
    std::error_code ignored;
    std::filesystem::remove(run_.LogPath(), ignored);

    if (c.fault == Fault::kSilentServer) {
      SilentServer silent;
      ASSERT_TRUE(silent.Start()) << "no free port for a display";
      run_.Start({.env = {"DISPLAY=" + silent.Name()}});
      ASSERT_TRUE(WaitFor([&] { return silent.Accept(); }, 10s)) << "the program never connected";
      const std::size_t lines = LinesWhileFlipping(0, kFaultTicks);
      std::printf("[ figure   ] %s: %zu lines in %zu ticks\n", c.what, lines, kFaultTicks);
      EXPECT_GE(lines, kFaultTicks) << run_.Stderr();
      const std::string said = "kalorvik: cannot open display \"" + silent.Name() + "\": no answer\n";
      EXPECT_NE(run_.Stderr().find(said), std::string::npos) << run_.Stderr();
      EXPECT_NE(run_.Stderr().find("running without a window"), std::string::npos) << run_.Stderr();
      OneSigtermEndsIt(c.what);
      return;
    }

    PrivateXServer x;
    if (!x.Start(run_.Dir(), XVFB_PROGRAM, kScreenWidth, kScreenHeight)) {
      GTEST_SKIP() << "no Xvfb to run under";
    }
    Display* d = x.Connection();
    for (const RootProperty& p : c.root)
      XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, p.name, False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(p.items.data()), static_cast<int>(p.items.size()));
    XSync(d, False);
    run_.Start({.env = {"DISPLAY=" + x.Name()}});
    Window w = 0;
    ASSERT_TRUE(WaitFor([&] { return (w = MappedTopLevel(d, "40")) != 0 || !run_.Program().Running(); }))
        << run_.Stderr();
    ASSERT_NE(w, 0u) << "no window titled 40\n" << run_.Stderr();

    switch (c.fault) {
      case Fault::kRootProperties: {
        ExpectAtItsPlaceOnTheWholeScreen(d, w);
        const std::size_t lines = LinesWhileFlipping(LogLineCount(), kFaultTicks);
        std::printf("[ figure   ] %s: %zu lines in %zu ticks\n", c.what, lines, kFaultTicks);
        EXPECT_GE(lines, kFaultTicks);
        OneSigtermEndsIt(c.what);
        break;
      }
      case Fault::kStoppedServer:
      case Fault::kStoppedThenRunning: {
        ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 2, 10s));
        Stopped stopped(x.Pid());
        const std::size_t lines = LinesWhileFlipping(LogLineCount(), kFaultTicks);
        std::printf("[ figure   ] %s: %zu lines in %zu ticks while stopped\n", c.what, lines, kFaultTicks);
        EXPECT_GE(lines, kFaultTicks) << run_.Stderr();
        if (c.fault == Fault::kStoppedServer) {
          OneSigtermEndsIt(c.what);
          break;
        }
        stopped.Continue();
        // The last tick's temperature reaches the title, and the window
        // keeps its place.
        const std::string title = std::to_string(temperature_ / 1000);
        EXPECT_TRUE(WaitFor([&] { return MappedTopLevel(d, title) != 0; }, 10s))
            << "the title never caught up with " << title;
        ExpectAtItsPlaceOnTheWholeScreen(d, w);
        OneSigtermEndsIt(c.what);
        break;
      }
      case Fault::kWindowDestroyedByPeer: {
        ASSERT_TRUE(WaitForLogLines(run_.LogPath(), 1, 10s));
        const std::size_t before = LogLineCount();
        const auto destroyed = Clock::now();
        XDestroyWindow(d, w);
        XSync(d, False);
        const std::optional<int> status = run_.Program().WaitEnded(kEndDeadline);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - destroyed);
        std::printf("[ figure   ] %s: ended %lld ms after, %zu lines meanwhile\n", c.what,
                    static_cast<long long>(took.count()), LogLineCount() - before);
        EXPECT_TRUE(run_.EndedCleanly(status)) << "its window went " << kEndDeadline.count() << " s ago";
        ExpectLogWhole();
        EXPECT_EQ(run_.Stderr().find("lost the connection"), std::string::npos) << run_.Stderr();
        break;
      }
      case Fault::kSilentServer:
        break;
    }
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-hostile-x"};
  long temperature_ = 39500;
};

TEST_P(HostileXE2eTest, TheLogGoesOnAndOneSigtermEndsIt) {
  Run(GetParam());
}

const Case kCases[] = {
    {"_NET_CURRENT_DESKTOP 4294967295 without a work area",
     Fault::kRootProperties,
     {{"_NET_CURRENT_DESKTOP", {4294967295L}}}},
    {"_NET_CURRENT_DESKTOP 4294967295 with a work area",
     Fault::kRootProperties,
     {{"_NET_CURRENT_DESKTOP", {4294967295L}}, {"_NET_WORKAREA", {0, 0, 640, 440}}}},
    {"a work area off the screen (x = 40000)",
     Fault::kRootProperties,
     {{"_NET_CURRENT_DESKTOP", {0}}, {"_NET_WORKAREA", {40000, 0, 640, 440}}}},
    {"a server that accepts and never answers", Fault::kSilentServer},
    {"Xvfb stopped, SIGTERM while it is", Fault::kStoppedServer},
    {"Xvfb stopped, then running again", Fault::kStoppedThenRunning},
    {"the window destroyed by another client", Fault::kWindowDestroyedByPeer},
};

INSTANTIATE_TEST_SUITE_P(Faults, HostileXE2eTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return CaseName(row.param.what); });

}  // namespace
