// A tree of thousands of zones within the usual limit of 1024 descriptors:
// the whole report, and the log created and written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "log_lines.h"
#include "program_run.h"

namespace {

using kalorvik::testing::ReadLog;

constexpr int kZones = 3000;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ManyZonesE2eTest, ThousandsOfZonesWorkUnderTheUsualDescriptorLimit) {
  kalorvik::testing::ProgramRun run("kalorvik-e2e");
  for (int n = 0; n < kZones; ++n)
    run.Tree().AddZone(n, "acpitz", 30000 + n, {{"critical", 100000}, {"passive", 85000}, {"active", 70000}});

  // As a user's shell sets it.
  run.Start({.launcher = {"/bin/sh", "-c", "ulimit -n 1024 && exec \"$0\""}});
  // The last zone supplies every value: 32999 millidegrees is 33.0.
  ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run.LogPath(), 2)) << run.Stderr();
  const std::optional<int> status = run.Signal(SIGTERM);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(kalorvik::testing::WellFormed(ReadLog(run.LogPath())));
  EXPECT_TRUE(kalorvik::testing::AllTemperatures(ReadLog(run.LogPath()), "33.0 100.0 85.0 70.0"));

  const std::string out = run.Stdout();
  EXPECT_EQ(Count(out, "Thermal zone \""), static_cast<std::size_t>(kZones));
  EXPECT_EQ(Count(out, "   Active cooling temperature: 70 C ( 3432 K * 10 )\n"), static_cast<std::size_t>(kZones));
  EXPECT_NE(out.find("Thermal zone \"TCYX\"\n   Current temperature: 33 C ( 3062 K * 10)\n"), std::string::npos);
  const std::string err = run.Stderr();
  EXPECT_EQ(err.find("cannot"), std::string::npos) << err;
  EXPECT_EQ(err.find("no ACPI thermal zone"), std::string::npos) << err;
}

}  // namespace
