#include "sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "sysfs_read_faults.h"

namespace kalorvik::acpi {
namespace {

// Sysfs value files are at most a page; ours are a few characters. Anything
// longer is not a value we know.
constexpr std::size_t kMaxValueLength = 256;

std::vector<std::pair<std::string, int>>& Faults() {
  static std::vector<std::pair<std::string, int>> faults;
  return faults;
}

int InjectedFault(const std::string& path) {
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

std::optional<std::string> ReadValueFile(const std::string& path, int* error) {
  int ignored;
  int& err = error ? *error : ignored;
  err = 0;
  if (int fault = InjectedFault(path)) {
    err = fault;
    return std::nullopt;
  }

  // O_NONBLOCK: a FIFO planted in the tree must not hang the program.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return std::nullopt;
  }
  char data[kMaxValueLength + 1];
  std::size_t length = 0;
  bool failed = false;
  while (length < sizeof data) {
    const ssize_t got = ::read(fd, data + length, sizeof data - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      err = errno;
      failed = true;
      break;
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (failed || length > kMaxValueLength) return std::nullopt;

  while (length > 0 && IsSpace(data[length - 1])) --length;
  if (length == 0) return std::nullopt;
  return std::string(data, length);
}

std::optional<long long> ParseInteger(const std::string& text) {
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
