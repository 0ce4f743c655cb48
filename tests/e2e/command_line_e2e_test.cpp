// The built program given arguments: --help and --version answer on standard
// output, anything else is refused on standard error with status 2, and in
// every case the program itself never starts (no report, no log, no
// headless notice), over a tree whose zone it would otherwise report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;  // the whole of standard output, as a regular expression
  std::string err;  // the whole of standard error
};

const char kUsage[] = R"(Usage: kalorvik \[--help \| --version\]\n\n)"
                      R"((.*\n)*.*kalor\.log(.*\n)*.*WAYLAND_DISPLAY(.*\n)*.*[^_]DISPLAY(.*\n)*)"
                      R"(.*KALORVIK_DRIVER=wayland, x11 or headless(.*\n)*.*KALORVIK_SYSFS_ROOT(.*\n)*)"
                      R"(.*KALORVIK_TRAY=off(.*\n)*.*Ctrl-C(.*\n)*)"
                      R"(  -h, --help .*\n  -V, --version .*\n)";
const char kVersion[] = R"(kalorvik [0-9]+\.[0-9]+\.[0-9]+\n)";

std::string Refusal(const std::string& how, const std::string& shown) {
  return "kalorvik: " + how + " argument " + shown + "; 'kalorvik --help' lists the options\n";
}

class CommandLineE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { run_.Tree().AddZone(0, "acpitz", 45000, {{"critical", 100000}}, "\\_TZ_.THM0"); }

  kalorvik::testing::ProgramRun run_{"kalorvik-args"};
};

TEST_F(CommandLineE2eTest, AnswersOrRefusesAndStartsNothing) {
  const std::string longArg(5000, 'x');
  const Case cases[] = {
      {"help", {"--help"}, 0, kUsage, ""},
      {"short help", {"-h"}, 0, kUsage, ""},
      {"version", {"--version"}, 0, kVersion, ""},
      {"short version", {"-V"}, 0, kVersion, ""},
      {"unknown option", {"--verbose"}, 2, "", Refusal("unknown", "'--verbose'")},
      {"help and more", {"--help", "extra"}, 2, "", Refusal("unexpected", "'extra'")},
      {"two answers", {"--version", "--help"}, 2, "", Refusal("unexpected", "'--help'")},
      {"unknown between answers", {"--help", "-x", "--version"}, 2, "", Refusal("unexpected", "'-x'")},
      {"operand before help", {"extra", "--help"}, 2, "", Refusal("unknown", "'extra'")},
      {"dash", {"-"}, 2, "", Refusal("unknown", "'-'")},
      {"end of options", {"--"}, 2, "", Refusal("unknown", "'--'")},
      {"empty", {""}, 2, "", Refusal("unknown", "''")},
      {"long", {longArg}, 2, "", Refusal("unknown", "'" + std::string(64, 'x') + "'... (5000 bytes)")},
      {"terminal escapes",
       {"\x1b]0;owned\x07\x1b[2J\r"},
       2,
       "",
       Refusal("unknown", R"('\x1B]0;owned\x07\x1B[2J\x0D')")},
      {"not UTF-8", {"caf\xe9\xff\xc3"}, 2, "", Refusal("unknown", R"('caf\xE9\xFF\xC3')")},
      {"C1 and bidi controls",
       {"a\xc2\x9b"
        "b\xe2\x80\xae"
        "c"},
       2,
       "",
       Refusal("unknown", R"('a\xC2\x9Bb\xE2\x80\xAEc')")},
      {"UTF-8 and backslash",
       {"gr\xc3\xb6\xc3\x9f"
        "e\\n"},
       2,
       "",
       Refusal("unknown",
               "'gr\xc3\xb6\xc3\x9f"
               "e\\\\n'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path run = run_.Dir() / c.name;
    fs::create_directory(run);
    kalorvik::testing::Child& program = run_.Start({.args = c.args, .cwd = run});
    // Answering takes no time; a program that started instead runs until
    // asked to stop, and the deadline catches it.
    const auto status = program.WaitEnded(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running: " << run_.Stderr();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);

    const std::string out = run_.Stdout();
    const std::string err = run_.Stderr();
    EXPECT_TRUE(std::regex_match(out, std::regex(c.out))) << out;
    EXPECT_EQ(err, c.err);
    for (char ch : err)
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << "control byte passed through";
    EXPECT_FALSE(fs::exists(run / "kalor.log"));
    EXPECT_TRUE(fs::is_empty(run));
  }
}

// --version names the version the build was made with.
TEST_F(CommandLineE2eTest, VersionIsTheProjects) {
  kalorvik::testing::Child& program = run_.Start({.args = {"--version"}, .sysfsRoot = ""});
  ASSERT_TRUE(program.WaitEnded().has_value());
  EXPECT_EQ(run_.Stdout(), "kalorvik " KALORVIK_VERSION "\n");
}

}  // namespace
