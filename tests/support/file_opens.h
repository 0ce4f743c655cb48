// The times a file is opened from now on, seen through inotify. The program
// opens a zone's temp once a tick, so this waits for ticks that leave
// nothing else to see (a log it cannot write, a log it skips).
//
//   FileOpens reads(fs::path(run.Tree().Root()) / SysfsTree::ZoneDir(0) / "temp");
//   run.Start();
//   ASSERT_TRUE(reads.WaitFor(4));  // four ticks begun, three of them done
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "wait_for.h"

namespace kalorvik::testing {

class FileOpens {
 public:
  explicit FileOpens(const std::filesystem::path& path);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // Opens seen so far.
  std::size_t Count();
  // Until `count` opens have been seen; a failure says how many came.
  ::testing::AssertionResult WaitFor(std::size_t count, std::chrono::milliseconds deadline = kDeadline);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::size_t count_ = 0;
};

}  // namespace kalorvik::testing
