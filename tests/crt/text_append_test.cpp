#include "crt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class TextAppendTest : public ::testing::Test {
 protected:
  std::string Contents() const { return ReadFile(path_); }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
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
  std::string path_ = (dir_ / "log.txt").string();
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

// Only a regular file is written: a FIFO (here with a reader that never
// reads, which would block a writer for ever once full), a device or a socket
// is refused without waiting, as an unwritable file is. A symlink to a
// regular file is followed.
TEST_F(TextAppendTest, OnlyARegularFileIsWritten) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string socketPath = (dir_ / "socket").string();
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string toFifo = (dir_ / "to-fifo").string();
  fs::create_symlink(fifo, toFifo);

  for (const char* name : {fifo.c_str(), toFifo.c_str(), "/dev/null", "/dev/full", socketPath.c_str()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CrtOpenAppend(name), nullptr);
  }
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "something reached the FIFO";
  close(reader);
  close(listener);

  fs::create_symlink(path_, dir_ / "to-log");
  path_ = (dir_ / "to-log").string();
  EXPECT_EQ(Append("line\n"), 0);
  EXPECT_EQ(ReadFile(dir_ / "log.txt"), "line\r\n");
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
