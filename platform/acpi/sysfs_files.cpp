/*
 * Reads short text files into trimmed text or range-checked integers, and lists directories. Value
 * reads go through one process-wide function pointer into ReadValueAt, on which the string and
 * integer readers build. ListDirectory calls the system directly, so a replaced reader does not
 * affect it.
 */
#include "sysfs_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace kalorvik::acpi {
namespace {

FileReader reader = ReadFromKernel;

bool IsSpace(char c) {
  return c == '\n' || c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

long ReadFromKernel(int dirfd, const char* name, char* buffer, std::size_t size) {
  // O_NONBLOCK: a FIFO planted in the tree must not hang the program.
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // One read: a sysfs attribute comes whole, and a regular file that gives
  // less than asked is at its end.
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  // close may change errno, and ReadValueAt takes the read's error from it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return got;
}

void UseFileReader(FileReader replacement) {
  reader = replacement ? replacement : ReadFromKernel;
}

bool ReadValueAt(int dirfd, const char* name, ValueText& text, int* error) {
  text.length = 0;
  // Asks for 257 bytes, one past the limit: a count of 256 is accepted, 257 means the file is too
  // long.
  const long got = reader(dirfd, name, text.data, sizeof text.data);
  if (error) *error = got < 0 ? errno : 0;
  // A full buffer is a file too long.
  if (got < 0 || static_cast<std::size_t>(got) > kMaxValueLength) return false;

  std::size_t length = static_cast<std::size_t>(got);
  while (length > 0 && IsSpace(text.data[length - 1])) --length;
  text.length = length;
  return length > 0;
}

std::optional<std::string> ReadValueFile(const std::string& path, int* error) {
  ValueText text;
  if (!ReadValueAt(AT_FDCWD, path.c_str(), text, error)) return std::nullopt;
  return std::string(text.View());
}

int ListDirectory(int dirfd, const char* name, std::vector<std::string>& names) {
  const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    // Saved before close can change it. After a successful fdopendir the descriptor belongs to
    // dir, and closedir closes it.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return error;
  }
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return 0;
}

std::optional<long long> ParseInteger(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so "42x" leaves stop short of end;
  // overflow and empty text set ec.
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<long long> ReadIntegerAt(int dirfd, const char* name, long long low, long long high) {
  ValueText text;
  if (!ReadValueAt(dirfd, name, text)) return std::nullopt;
  const auto value = ParseInteger(text.View());
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

}  // namespace kalorvik::acpi
