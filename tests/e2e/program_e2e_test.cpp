// The program as a user runs it: build/kalorvik in a fresh directory, over a
// small sysfs tree, under an X server of the test's own and headless, ended
// by SIGTERM.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sysfs_tree.h"
#include "thermometer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Polls `condition` until it holds or the deadline passes.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process with its own environment, standard output and error going
// to files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& cwd,
        const fs::path& out, const fs::path& err, int keepFd = -1) {
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    if (keepFd >= 0) {
      dup2(keepFd, 3);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Asked to end first (an X server then removes its socket and lock file),
  // killed when it will not.
  ~Child() {
    if (pid_ <= 0 || !Running()) return;
    kill(pid_, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool Running() {
    Poll();
    return !status_;
  }
  // The wait status once the process has ended.
  std::optional<int> WaitEnded() {
    WaitFor([&] { return !Running(); });
    return status_;
  }

 private:
  void Poll() {
    if (status_ || pid_ <= 0) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The environment of this process without DISPLAY, plus `extra`.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "KALORVIK_", 9) != 0) env.push_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

const std::regex kLogLine(R"(39\.5 32\.0 30\.0 35\.0 \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\r\n)");

std::size_t WholeLogLines(const std::string& log) {
  std::size_t count = 0, covered = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), kLogLine); it != std::sregex_iterator(); ++it) {
    ++count;
    covered += it->length();
  }
  return covered == log.size() ? count : 0;
}

class ProgramE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kalorvik-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "run");
    tree_.AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}}, "\\_TZ_.THM0");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::unique_ptr<Child> StartProgram(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = extraEnv;
    env.push_back("KALORVIK_SYSFS_ROOT=" + tree_.Root());
    return std::make_unique<Child>(std::vector<std::string>{KALORVIK_BINARY}, Environment(env), dir_ / "run",
                                   dir_ / "stdout.txt", dir_ / "stderr.txt");
  }

  fs::path LogPath() const { return dir_ / "run" / "kalor.log"; }

  // SIGTERM or Ctrl-C's SIGINT ends the program with status 0, its report
  // on standard output.
  void StopAndCheckReport(Child& program, int signal) {
    ASSERT_TRUE(program.Running()) << ReadFile(dir_ / "stderr.txt");
    kill(program.pid(), signal);
    std::optional<int> status = program.WaitEnded();
    ASSERT_TRUE(status.has_value()) << "still running after signal " << signal;
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string out = ReadFile(dir_ / "stdout.txt");
    for (const char* line : {"Thermal zone \"THM0\"\n", "   Current temperature: 39 C ( 3127 K * 10)\n",
                             "   Critical temperature: 32 C ( 3052 K * 10)\n",
                             "   Passive cooling temperature: 30 C ( 3032 K * 10 )\n",
                             "   Active cooling temperature: 35 C ( 3082 K * 10 )\n"})
      EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "in:\n" << out;
    // Every line in the log is whole, also the one of the last tick.
    const std::string log = ReadFile(LogPath());
    EXPECT_GE(WholeLogLines(log), 2u) << log;
  }

  fs::path dir_;
  kalorvik::testing::SysfsTree tree_;
};

// An Xvfb of the test's own on a display number it picks itself.
class PrivateXServer {
 public:
  bool Start(const fs::path& dir) {
    const char* xvfb = XVFB_PROGRAM;
    if (xvfb[0] == '\0' || access(xvfb, X_OK) != 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0",
                                 std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                                 "-nolisten", "tcp"},
        Environment({}), dir, dir / "xvfb.out", dir / "xvfb.err", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 100) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
      }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    WaitFor([&] {
      connection_ = XOpenDisplay(display_.c_str());
      return connection_ != nullptr;
    });
    return connection_ != nullptr;
  }
  ~PrivateXServer() {
    if (connection_ != nullptr) XCloseDisplay(connection_);
  }
  const std::string& Name() const { return display_; }
  Display* Connection() const { return connection_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
  Display* connection_ = nullptr;
};

std::string WindowTitle(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

std::string NetWmName(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr)
    name.assign(reinterpret_cast<char*>(data), count);
  if (data != nullptr) XFree(data);
  return name;
}

// The mapped top-level window whose title is `title`, or 0.
Window FindMappedWindow(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
          WindowTitle(d, children[i]) == title)
        found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

TEST_F(ProgramE2eTest, UnderXTheWindowShowsTheThermometerAndTheTemperature) {
  PrivateXServer x;
  if (!x.Start(dir_)) GTEST_SKIP() << "no Xvfb to run under";
  Display* d = x.Connection();
  auto program = StartProgram({"DISPLAY=" + x.Name()});

  Window w = 0;
  ASSERT_TRUE(WaitFor([&] { return (w = FindMappedWindow(d, "40")) != 0; }))
      << "no window titled 40\n" << ReadFile(dir_ / "stderr.txt");
  EXPECT_EQ(NetWmName(d, w), "40");

  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child);
  EXPECT_EQ(a.width, 50);
  EXPECT_EQ(a.height, 100);
  EXPECT_EQ(rootX, 10);
  EXPECT_EQ(kScreenHeight - (rootY + a.height), 20);

  // The picture the diagram draws for these readings, bottom row first.
  const int rowPixels = 64;
  std::vector<unsigned char> expected((101 + 2) * rowPixels * 3 + 4);
  DrawThermometer(expected.data(), 51, 100, 39.5, 32, 30);
  auto expectedPixel = [&](int x, int row) {
    const unsigned char* p = &expected[3 * (row * rowPixels + x)];
    return static_cast<unsigned long>(p[2] << 16 | p[1] << 8 | p[0]);
  };

  // A screenshot of the client area; window row 99 is picture row 0 (the bulb).
  auto screenshotMatches = [&](std::string* why) {
    XImage* image = XGetImage(d, w, 0, 0, 50, 100, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    int mismatches = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 50; ++x) {
        unsigned long got = XGetPixel(image, x, y) & 0xFFFFFF;
        unsigned long want = expectedPixel(x, 99 - y);
        if (got != want && mismatches++ == 0 && why != nullptr) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d, %d): %06lx, want %06lx", x, y, got, want);
          *why = text;
        }
      }
    XDestroyImage(image);
    return mismatches == 0;
  };
  std::string why;
  EXPECT_TRUE(WaitFor([&] { return screenshotMatches(nullptr); }) || screenshotMatches(&why)) << why;

  // Where the layout puts things: mercury in columns 15 to 17 up to row 68,
  // the passive marker around row 30 and the critical one around row 38.
  for (int row : {6, 30, 68}) EXPECT_EQ(expectedPixel(16, row), 0xFF2020u) << "row " << row;
  EXPECT_NE(expectedPixel(16, 75), 0xFF2020u);
  auto green = [](unsigned long c) { return ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) + 64; };
  auto red = [](unsigned long c) { return ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 64; };
  EXPECT_TRUE(green(expectedPixel(2, 30)));
  EXPECT_TRUE(red(expectedPixel(2, 38)));
  EXPECT_FALSE(green(expectedPixel(2, 50)) || red(expectedPixel(2, 50)));

  ASSERT_TRUE(WaitFor([&] { return WholeLogLines(ReadFile(LogPath())) >= 2; })) << ReadFile(LogPath());
  StopAndCheckReport(*program, SIGTERM);
}

TEST_F(ProgramE2eTest, HeadlessItLogsAndReportsTheSame) {
  auto program = StartProgram({});
  ASSERT_TRUE(WaitFor([&] { return WholeLogLines(ReadFile(LogPath())) >= 2; }))
      << ReadFile(LogPath()) << ReadFile(dir_ / "stderr.txt");
  StopAndCheckReport(*program, SIGINT);
  EXPECT_FALSE(ReadFile(dir_ / "stderr.txt").empty()) << "headless mode goes unmentioned";
}

}  // namespace
