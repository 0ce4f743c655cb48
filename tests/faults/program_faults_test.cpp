// The built program under faults of its surroundings: a log it cannot write,
// a full disk, a zone that vanishes and comes back, an X server that dies,
// and SIGTERM at any moment. Each test runs it in a fresh directory over a
// sysfs tree of its own; the mount tests use a private mount namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_opens.h"
#include "log_lines.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using kalorvik::testing::AllTemperatures;
using kalorvik::testing::Child;
using kalorvik::testing::FileOpens;
using kalorvik::testing::LogLines;
using kalorvik::testing::PrivateXServer;
using kalorvik::testing::ReadFile;
using kalorvik::testing::ReadLog;
using kalorvik::testing::SplitLog;
using kalorvik::testing::SysfsTree;
using kalorvik::testing::WaitFor;
using kalorvik::testing::WaitForLog;
using kalorvik::testing::WaitForLogLines;
using kalorvik::testing::WellFormed;
using Clock = std::chrono::steady_clock;

constexpr char kReadings[] = "39.5 32.0 30.0 35.0";
constexpr char kOldLine[] = "39.5 32.0 30.0 35.0 01.01.2026 00:00:00\r\n";

// Mounts made here stay in this process and its children, and go with them.
std::string PrivateMountNamespace() {
  static std::string why = [] {
    if (geteuid() != 0) return std::string("needs root to mount");
    if (unshare(CLONE_NEWNS) != 0) return "cannot make a mount namespace: " + std::string(std::strerror(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "cannot make mounts private: " + std::string(std::strerror(errno));
    return std::string();
  }();
  return why;
}

class ProgramFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.Tree().AddZone(0, "acpitz", 39500, {{"critical", 32000}, {"passive", 30000}, {"active", 35000}},
                        "\\_TZ_.THM0");
    zoneReads_ = std::make_unique<FileOpens>(fs::path(run_.Tree().Root()) / SysfsTree::ZoneDir(0) / "temp");
  }
  void TearDown() override {
    run_.Stop();
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }

  // A tmpfs of `size` over the run directory; the reason when there is none.
  std::string MountRunDirectory(const std::string& size) {
    std::string why = PrivateMountNamespace();
    if (!why.empty()) return why;
    if (mount("tmpfs", RunDir().c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) != 0)
      return "cannot mount a tmpfs: " + std::string(std::strerror(errno));
    mounts_.push_back(RunDir());
    return {};
  }

  fs::path RunDir() const { return run_.RunDir(); }
  fs::path LogPath() const { return run_.LogPath(); }
  std::string Stderr() const { return run_.Stderr(); }

  // Until three ticks have tried to log: the fourth has read the zone.
  ::testing::AssertionResult LetItTick() { return zoneReads_->WaitFor(4); }

  // SIGTERM ends it through the normal path: status 0, the report flushed.
  void ExpectReport() const {
    const std::string out = run_.Stdout();
    EXPECT_NE(out.find("Thermal zone \"THM0\"\n"), std::string::npos) << out;
  }

  // Apart from the notices that there is no display, that the zone is at its
  // passive and critical trips and that there is no session bus to tell,
  // nothing on standard error.
  void ExpectNoComplaint() {
    std::string err = Stderr();
    for (const std::string notice : {"kalorvik: 39.5 C reached the passive cooling temperature 30.0 C\n",
                                     "kalorvik: 39.5 C reached the critical temperature 32.0 C\n",
                                     "kalorvik: no desktop notification: no session bus\n"}) {
      if (const std::size_t at = err.find(notice); at != std::string::npos) err.erase(at, notice.size());
    }
    EXPECT_EQ(err.find('\n'), err.rfind('\n')) << err;
    EXPECT_EQ(err.find("kalor.log"), std::string::npos) << err;
  }

  kalorvik::testing::ProgramRun run_{"kalorvik-faults"};
  std::unique_ptr<FileOpens> zoneReads_;
  std::vector<fs::path> mounts_;
};

TEST_F(ProgramFaultsTest, ReadOnlyLogDirectorySkipsLinesAndLogsAgainOnceWritable) {
  if (std::string why = MountRunDirectory("64k"); !why.empty()) GTEST_SKIP() << why;
  { std::ofstream(LogPath(), std::ios::binary) << kOldLine; }
  ASSERT_EQ(mount(nullptr, RunDir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  // Root writes through permissions, not through a read-only mount.
  ASSERT_LT(open(LogPath().c_str(), O_WRONLY | O_APPEND), 0);
  ASSERT_EQ(errno, EROFS);

  run_.Start();
  ASSERT_TRUE(LetItTick()) << Stderr();
  ASSERT_TRUE(run_.Program().Running()) << Stderr();
  EXPECT_EQ(ReadFile(LogPath()), kOldLine);

  // Each tick tries afresh: once the directory can be written, lines follow.
  ASSERT_EQ(mount(nullptr, RunDir().c_str(), nullptr, MS_REMOUNT, nullptr), 0) << std::strerror(errno);
  ASSERT_TRUE(WaitForLogLines(LogPath(), 2));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReport();
  const LogLines log = ReadLog(LogPath());
  ASSERT_TRUE(WellFormed(log));
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, kOldLine);
  for (std::size_t i = 1; i < log.lines.size(); ++i) EXPECT_EQ(log.lines[i].Temperatures(), kReadings) << i;
  ExpectNoComplaint();
}

TEST_F(ProgramFaultsTest, LogThatIsADirectoryIsLeftAloneUntilItGoes) {
  fs::create_directory(LogPath());
  run_.Start();
  ASSERT_TRUE(LetItTick()) << Stderr();
  ASSERT_TRUE(run_.Program().Running()) << Stderr();
  EXPECT_TRUE(fs::is_directory(LogPath()));
  EXPECT_TRUE(fs::is_empty(LogPath()));

  fs::remove(LogPath());
  ASSERT_TRUE(WaitForLogLines(LogPath(), 1));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReport();
  EXPECT_TRUE(WellFormed(ReadLog(LogPath())));
  ExpectNoComplaint();
}

TEST_F(ProgramFaultsTest, FullDiskLeavesNoTornLine) {
  // Four pages. The log fills its page to 37 bytes short of the end, so the
  // next 41-byte line only partly fits; a filler takes every other page.
  if (std::string why = MountRunDirectory("16k"); !why.empty()) GTEST_SKIP() << why;
  std::string old;
  for (int i = 0; i < 99; ++i) old += kOldLine;
  ASSERT_EQ(old.size(), 4096u - 37u);
  { std::ofstream(LogPath(), std::ios::binary) << old; }
  {
    const int fd = open((RunDir() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'x');
    ssize_t n;
    while ((n = write(fd, page.data(), page.size())) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
  }
  // The disk is full now: a line written by hand gets only its first part in.
  {
    const int fd = open(LogPath().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const ssize_t n = write(fd, kOldLine, sizeof kOldLine - 1);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, static_cast<ssize_t>(sizeof kOldLine - 1)) << "the disk is not full";
    if (n > 0) {
      EXPECT_EQ(ftruncate(fd, static_cast<off_t>(old.size())), 0);
    }
    close(fd);
  }

  run_.Start();
  ASSERT_TRUE(LetItTick()) << Stderr();
  ASSERT_TRUE(run_.Program().Running()) << Stderr();
  EXPECT_EQ(ReadFile(LogPath()), old) << "a tick left part of its line behind";

  // Room again: whole lines follow the old ones directly.
  fs::remove(RunDir() / "filler");
  ASSERT_TRUE(WaitForLogLines(LogPath(), 101));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReport();
  const std::string log = ReadFile(LogPath());
  ASSERT_TRUE(WellFormed(SplitLog(log)));
  EXPECT_EQ(log.substr(0, old.size()), old);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  ExpectNoComplaint();
}

TEST_F(ProgramFaultsTest, ZoneThatVanishesKeepsItsLastValuesThenReadsFreshOnes) {
  run_.Start();
  ASSERT_TRUE(WaitForLogLines(LogPath(), 2)) << Stderr();

  run_.Tree().RemoveZone(0);
  const std::size_t before = ReadLog(LogPath()).lines.size();
  ASSERT_TRUE(WaitForLogLines(LogPath(), before + 3));
  EXPECT_TRUE(AllTemperatures(ReadLog(LogPath()), kReadings));

  run_.Tree().RestoreZone(0);
  run_.Tree().SetZoneFile(0, "temp", "41000\n");
  run_.Tree().SetZoneFile(0, "trip_point_0_temp", "33000\n");
  ASSERT_TRUE(WaitForLog(LogPath(), [](const LogLines& log) {
    return !log.lines.empty() && log.lines.back().Temperatures() == "41.0 33.0 30.0 35.0";
  }));
  EXPECT_TRUE(run_.EndsCleanlyOn(SIGTERM));
  ExpectReport();
  ASSERT_TRUE(WellFormed(ReadLog(LogPath())));
  // The zone was found once; its coming back is no new discovery.
  const std::string out = run_.Stdout();
  EXPECT_EQ(out.find("Thermal zone"), out.rfind("Thermal zone")) << out;
}

TEST_F(ProgramFaultsTest, KilledXServerEndsTheProgramWithoutSpinning) {
  PrivateXServer x;
  if (!x.Start(run_.Dir(), XVFB_PROGRAM)) GTEST_SKIP() << "no Xvfb to run under";
  const auto started = Clock::now();
  run_.Start({.env = {"DISPLAY=" + x.Name()}});
  ASSERT_TRUE(WaitForLogLines(LogPath(), 2)) << Stderr();
  ASSERT_EQ(Stderr().find("without a window"), std::string::npos) << Stderr();

  x.Kill();
  const std::optional<int> status = run_.Program().WaitEnded();
  ASSERT_TRUE(status.has_value()) << "still running after its X server died\n" << Stderr();
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status << "\n" << Stderr();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(Stderr().find("lost the connection to the display"), std::string::npos) << Stderr();
  EXPECT_TRUE(WellFormed(ReadLog(LogPath())));

  // A loop that spins on the dead connection burns as much CPU as time passes.
  const rusage& used = run_.Program().Usage();
  const double cpu =
      used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 + used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6;
  EXPECT_LT(cpu, wall / 2) << cpu << " s of CPU in " << wall << " s";
}

TEST_F(ProgramFaultsTest, SigtermAtAnyMomentEndsCleanlyWithWholeLines) {
  // Enough zones that discovery, the first tick, takes a while.
  for (int n = 1; n <= 40; ++n) {
    run_.Tree().AddZone(n, "acpitz", 30000 + 100 * n, {{"critical", 90000}, {"passive", 80000}, {"active", 60000}});
  }

  struct Run {
    fs::path dir;
    std::unique_ptr<Child> program;
    std::chrono::milliseconds first;
    int extra;
  };
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> offset(20, 2600), extra(0, 3);
  std::vector<Run> runs(24);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    r.dir = run_.Dir() / ("run" + std::to_string(i));
    fs::create_directory(r.dir);
    r.first = std::chrono::milliseconds(offset(random));
    r.extra = extra(random);
    r.program = run_.Launch({.cwd = r.dir, .output = r.dir});
  }
  std::vector<std::thread> senders;
  for (Run& r : runs) {
    senders.emplace_back([&r, seed = random()] {
      std::mt19937 local(seed);
      // Signals before the handlers are in place would end it like any
      // program; its notice on standard error comes just before them.
      WaitFor([&] { return !ReadFile(r.dir / "stderr.txt").empty() || !r.program->Running(); });
      std::this_thread::sleep_for(r.first);
      kill(r.program->pid(), SIGTERM);
      for (int k = 0; k < r.extra; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(local() % 20000));
        kill(r.program->pid(), SIGTERM);
      }
    });
  }
  for (std::thread& t : senders) t.join();

  for (Run& r : runs) {
    SCOPED_TRACE(r.dir.filename().string() + " signalled after " + std::to_string(r.first.count()) + " ms, then " +
                 std::to_string(r.extra) + " more times");
    const std::optional<int> status = r.program->WaitEnded();
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status << "\n" << ReadFile(r.dir / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const LogLines log = ReadLog(r.dir / "kalor.log");
    EXPECT_TRUE(WellFormed(log));
    // A tick that logged also reported the zones, flushed on the way out.
    if (!log.lines.empty() || !log.tail.empty()) {
      EXPECT_NE(ReadFile(r.dir / "stdout.txt").find("Thermal zone \"THM0\""), std::string::npos);
    }
  }
}

}  // namespace
