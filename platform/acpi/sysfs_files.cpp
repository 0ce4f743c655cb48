#include "sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "sysfs_read_faults.h"

namespace kalorvik::acpi {
namespace {

std::vector<std::pair<std::string, int>>& Faults() {
  static std::vector<std::pair<std::string, int>> faults;
  return faults;
}

int InjectedFault(const char* dirPath, const char* name) {
  if (Faults().empty()) return 0;
  std::string path = dirPath ? std::string(dirPath) + "/" + name : std::string(name);
  for (const auto& [suffix, error] : Faults()) {
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return error;
  }
  return 0;
}

bool IsSpace(char c) { return c == '\n' || c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void FailSysfsReads(std::string_view pathSuffix, int error) { Faults().emplace_back(pathSuffix, error); }
void ClearSysfsReadFaults() { Faults().clear(); }

bool ReadValueAt(int dirfd, const char* name, const char* dirPath, ValueText& text, int* error) {
  int ignored;
  int& err = error ? *error : ignored;
  err = 0;
  text.length = 0;
  if (int fault = InjectedFault(dirPath, name)) {
    err = fault;
    return false;
  }

  // O_NONBLOCK: a FIFO planted in the tree must not hang the program.
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  // One read: a sysfs attribute comes whole, and a regular file that gives
  // less than asked is at its end. A full buffer is a file too long.
  ssize_t got;
  do {
    got = ::read(fd, text.data, sizeof text.data);
  } while (got < 0 && errno == EINTR);
  if (got < 0) err = errno;
  ::close(fd);
  if (got < 0 || static_cast<std::size_t>(got) > kMaxValueLength) return false;

  std::size_t length = static_cast<std::size_t>(got);
  while (length > 0 && IsSpace(text.data[length - 1])) --length;
  text.length = length;
  return length > 0;
}

std::optional<std::string> ReadValueFile(const std::string& path, int* error) {
  ValueText text;
  if (!ReadValueAt(AT_FDCWD, path.c_str(), nullptr, text, error)) return std::nullopt;
  return std::string(text.View());
}

std::optional<long long> ParseInteger(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<long long> ReadIntegerFile(const std::string& path, long long low, long long high) {
  const auto text = ReadValueFile(path);
  if (!text) return std::nullopt;
  const auto value = ParseInteger(*text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

}  // namespace kalorvik::acpi
