// Read faults as a file reader put in front of the kernel's while any is asked for.
#include "sysfs_read_faults.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "sysfs_files.h"

namespace kalorvik::testing {
namespace {

std::vector<std::pair<std::string, int>>& Faults() {
  static std::vector<std::pair<std::string, int>> faults;
  return faults;
}

// The file's path: its directory's as the kernel resolved the descriptor.
std::string PathOf(int dirfd, const char* name) {
  if (dirfd == AT_FDCWD || name[0] == '/') return name;
  char dir[PATH_MAX];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(dirfd)).c_str(), dir, sizeof dir);
  if (length <= 0) return name;
  return std::string(dir, static_cast<std::size_t>(length)) + "/" + name;
}

long ReadWithFaults(int dirfd, const char* name, char* buffer, std::size_t size) {
  const std::string path = PathOf(dirfd, name);
  for (const auto& [suffix, error] : Faults()) {
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      errno = error;
      return -1;
    }
  }
  return acpi::ReadFromKernel(dirfd, name, buffer, size);
}

}  // namespace

void FailSysfsReads(std::string_view pathSuffix, int error) {
  Faults().emplace_back(pathSuffix, error);
  acpi::UseFileReader(ReadWithFaults);
}

void ClearSysfsReadFaults() {
  Faults().clear();
  acpi::UseFileReader(nullptr);
}

}  // namespace kalorvik::testing
