/*
 * Counts the opens of one path by draining a non-blocking inotify descriptor: Count() adds the
 * events queued since its last call to a running total, and WaitFor() polls Count() until that
 * total is high enough.
 */
#include "file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kalorvik::testing {

FileOpens::FileOpens(const std::filesystem::path& path) : path_(path) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
    ADD_FAILURE() << "cannot watch " << path << ": " << std::strerror(errno);
    close(fd_);
    fd_ = -1;
  }
}

FileOpens::~FileOpens() {
  if (fd_ >= 0) close(fd_);
}

std::size_t FileOpens::Count() {
  // Events are whole in a read; each of a single watch is one open.
  alignas(inotify_event) char buffer[4096];
  // Ends when the queue is empty, as the non-blocking read then returns -1; without a watch the
  // loop is skipped.
  for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;) {
    for (const char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_OPEN) ++count_;
      // Events vary in length: `len` counts the name bytes after the header.
      at += sizeof(inotify_event) + event->len;
    }
  }
  return count_;
}

::testing::AssertionResult FileOpens::WaitFor(std::size_t count, std::chrono::milliseconds deadline) {
  if (fd_ < 0) return ::testing::AssertionFailure() << path_ << " is not watched";
  // Qualified because the member WaitFor hides the free function.
  if (kalorvik::testing::WaitFor([&] { return Count() >= count; }, deadline)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path_ << " opened " << count_ << " of " << count << " times";
}

}  // namespace kalorvik::testing
