// Reading kalor.log with read() in large blocks: the lines are found with
// memchr and parsed in place; only a line that straddles two blocks is moved.
#include "log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "local_time.h"

namespace kalorvik {
namespace {

constexpr std::size_t kBlock = 4 << 20;
constexpr std::size_t kTailBlock = 64 << 10;
// A whole line is at most four numbers of 312 characters, each with its
// space, the stamp and CR LF;
// a longer piece is not one and is not kept.
constexpr std::size_t kLongestLine = 4 * (312 + 1) + 19 + 2;
constexpr char kCtrlZ = 0x1A;

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::Open(const std::string& path, std::string* error) {
  // Not blocked by a FIFO's missing writer; refused below as no regular file.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    *error = Reason();
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    *error = Reason();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = st.st_size;
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

bool LogFile::ReadAt(std::int64_t offset, char* buffer, std::size_t size, std::size_t* got, std::string* error) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = ::pread(fd_, buffer + *got, size - *got, offset + static_cast<std::int64_t>(*got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason();
      return false;
    }
    if (n == 0) break;  // shorter than it was
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

// Calls visit(line, number) for every piece that ends in '\n' (with it), and
// visit(piece, number) for a last piece without one, but for a lone final
// Ctrl-Z. A piece longer than a whole line can be is given cut short (it is
// not one either way). Stops early when visit returns false.
template <class Visit>
bool LogFile::Lines(Visit&& visit, std::string* error) {
  std::vector<char> buffer(kBlock + kLongestLine + 1);
  std::size_t carry = 0;
  bool overlong = false;  // inside a piece already cut short
  std::uint64_t number = 0;
  std::int64_t offset = 0;
  while (offset < size_) {
    std::size_t got;
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, size_ - offset));
    if (!ReadAt(offset, buffer.data() + carry, want, &got, error)) return false;
    if (got == 0) break;
    offset += static_cast<std::int64_t>(got);
    const char* p = buffer.data();
    const char* const end = p + carry + got;
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const char* next = static_cast<const char*>(found) + 1;
      ++number;
      if (overlong) {
        overlong = false;
      } else if (!visit(std::string_view(p, static_cast<std::size_t>(next - p)), number)) {
        return true;
      }
      p = next;
    }
    carry = static_cast<std::size_t>(end - p);
    if (!overlong && carry > kLongestLine) {
      // Given now, cut short: the rest up to its '\n' is passed over.
      if (!visit(std::string_view(p, kLongestLine + 1), number + 1)) return true;
      overlong = true;
    }
    if (overlong) carry = 0;
    std::memmove(buffer.data(), p, carry);
  }
  if (carry > 0 && !(carry == 1 && buffer[0] == kCtrlZ)) visit(std::string_view(buffer.data(), carry), number + 1);
  return true;
}

bool LogFile::FirstWholeLine(LogLine* line, std::string* error) {
  bool found = false;
  if (!Lines(
          [&](std::string_view text, std::uint64_t) {
            const LogLineResult r = ParseLogLine(text);
            if (r) *line = r.line;
            found = static_cast<bool>(r);
            return !found;
          },
          error))
    return false;
  return found;
}

bool LogFile::NewlineBefore(std::int64_t end, std::int64_t* found, std::string* error) {
  while (end > 0) {
    if (end <= tailFrom_ || end > tailFrom_ + static_cast<std::int64_t>(tail_.size())) {
      tailFrom_ = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(kTailBlock));
      tail_.resize(static_cast<std::size_t>(end - tailFrom_));
      std::size_t got;
      if (!ReadAt(tailFrom_, tail_.data(), tail_.size(), &got, error)) return false;
      tail_.resize(got);
      if (got == 0) break;
    }
    const std::size_t within = static_cast<std::size_t>(end - tailFrom_);
    if (const void* p = ::memrchr(tail_.data(), '\n', within)) {
      *found = tailFrom_ + (static_cast<const char*>(p) - tail_.data());
      return true;
    }
    end = tailFrom_;
  }
  *found = -1;
  return true;
}

bool LogFile::LastWholeLine(LogLine* line, std::string* error) {
  // The bytes after the last '\n' are a line still being written.
  std::int64_t lineEnd;
  if (!NewlineBefore(size_, &lineEnd, error)) return false;
  std::string text;
  while (lineEnd >= 0) {
    std::int64_t before;
    if (!NewlineBefore(lineEnd, &before, error)) return false;
    const std::int64_t start = before + 1;
    const std::int64_t length = lineEnd + 1 - start;
    if (length <= static_cast<std::int64_t>(kLongestLine)) {
      text.resize(static_cast<std::size_t>(length));
      std::size_t got;
      if (!ReadAt(start, text.data(), text.size(), &got, error)) return false;
      const LogLineResult r = ParseLogLine(std::string_view(text.data(), got));
      if (r) {
        *line = r.line;
        return true;
      }
    }
    lineEnd = before;
  }
  return false;
}

bool LogFile::Scan(PlotData* data, ScanCounts* counts, std::string* error) {
  LocalClock clock;
  std::int64_t previous = INT64_MIN;
  auto skip = [counts](std::uint64_t number, LogField field) {
    if (counts->skipped++ == 0) {
      counts->firstSkipped = number;
      counts->firstWrong = field;
    }
  };
  return Lines(
      [&](std::string_view text, std::uint64_t number) {
        const LogLineResult r = ParseLogLine(text);
        std::int64_t time;
        if (!r) {
          skip(number, r.wrong);
        } else if (!clock.ToEpoch(r.line.stamp, previous, &time)) {
          skip(number, LogField::kDate);
        } else {
          ++counts->lines;
          previous = time;
          data->Add(time, r.line);
        }
        return true;
      },
      error);
}

}  // namespace kalorvik
