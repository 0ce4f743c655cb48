#include "crt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class TextAppendTest : public ::testing::Test {
 protected:

  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Put(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

  int Append(const char* text) const {
    CRTFILE* file = CrtOpenAppend(path_.c_str());
    if (file == nullptr) return -2;
    int rc = CrtWriteText(file, text);
    EXPECT_EQ(CrtClose(file), 0);
    return rc;
  }

  kalorvik::testing::ScratchDirectory scratch_{"kalorvik-append"};
  const fs::path dir_ = scratch_.Path();
  const std::string path_ = (dir_ / "log.txt").string();
};

TEST_F(TextAppendTest, CreatesAppendsAndEndsLinesWithCrLf) {
  EXPECT_EQ(Append("one\n"), 0);
  EXPECT_EQ(Contents(), "one\r\n");
  EXPECT_EQ(Append("two\nthree\n"), 0);
  EXPECT_EQ(Contents(), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(TextAppendTest, DropsOnlyAFinalCtrlZ) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"old\r\n\x1a", "old\r\nnew\r\n"},
      {"old\x1a\r\n", "old\x1a\r\nnew\r\n"},
      {"\x1a", "new\r\n"},
      {"old\r\n\x1a\x1a", "old\r\n\x1anew\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before));
    Put(c.before);
    EXPECT_EQ(Append("new\n"), 0);
    EXPECT_EQ(Contents(), c.after);
  }
}

TEST_F(TextAppendTest, ALongTextGoesOutWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line\n";
  EXPECT_EQ(Append(text.c_str()), 0);
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "line\r\n";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(TextAppendTest, UnopenableFilesGiveNull) {
  EXPECT_EQ(CrtOpenAppend(dir_.c_str()), nullptr);
  EXPECT_EQ(CrtOpenAppend((dir_ / "missing" / "log.txt").c_str()), nullptr);
  EXPECT_EQ(CrtOpenAppend(nullptr), nullptr);
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(CrtOpenAppend(path_.c_str()), nullptr);
  }
  EXPECT_EQ(CrtWriteText(nullptr, "x\n"), -1);
  EXPECT_EQ(CrtClose(nullptr), -1);
}

TEST_F(TextAppendTest, AFailedWriteLeavesNothing) {
  CRTFILE* file = CrtOpenAppend("/dev/full");
  if (file == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(CrtWriteText(file, "line\n"), -1);
  CrtClose(file);
}

// Runs in a child process: under a file-size limit of 12 bytes the kernel
// takes only part of a long line; that part must go again, and a line that
// fits must still go in afterwards.
[[noreturn]] void AppendUnderSizeLimit(const std::string& path) {
  rlimit limit = {12, 12};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  CRTFILE* file = CrtOpenAppend(path.c_str());
  if (file == nullptr) std::_Exit(4);
  if (CrtWriteText(file, "much too long\n") != -1) std::_Exit(5);
  if (CrtWriteText(file, "ok\n") != 0) std::_Exit(6);
  CrtClose(file);
  std::_Exit(0);
}

TEST_F(TextAppendTest, AShortWriteIsUndone) {
  Put("first\r\n");
  EXPECT_EXIT(AppendUnderSizeLimit(path_), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(), "first\r\nok\r\n");
}

// A file already at the limit: the write fails instead of the process dying.
[[noreturn]] void AppendAtSizeLimit(const std::string& path) {
  rlimit limit = {7, 7};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  CRTFILE* file = CrtOpenAppend(path.c_str());
  if (file == nullptr) std::_Exit(4);
  std::_Exit(CrtWriteText(file, "more\n") == -1 ? 0 : 5);
}

TEST_F(TextAppendTest, AFileSizeLimitFailsTheWriteQuietly) {
  Put("first\r\n");
  EXPECT_EXIT(AppendAtSizeLimit(path_), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(), "first\r\n");
}

}  // namespace
