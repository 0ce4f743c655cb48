/*
 * Reads single integers from sysfs directories, through a kept descriptor where there is one. Read
 * tries the kept directory first; if that has gone, it drops it, opens the path afresh through
 * Resolve and reads once more. Each descriptor has one OpenDirectory as owner, which closes it
 * when destroyed or overwritten.
 */
#include "kept_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "sysfs_files.h"

namespace kalorvik::acpi {
namespace {

// A reading through `dir`: the value, or nothing; `stands` false when the
// directory has gone (a removed directory finds nothing, even through an
// open descriptor), so that nothing it said counts.
struct Reading {
  std::optional<long long> value;
  bool stands = true;
};

Reading ReadThrough(const OpenDirectory& dir, const char* marker, Value which) {
  const std::string& file = dir.layout.files[which];
  if (!file.empty()) {
    ValueText text;
    int error = 0;
    if (ReadValueAt(dir.fd, file.c_str(), text, &error)) return {ParseInteger(text.View())};
    if (error == 0) return {};  // bad contents are the file's answer
  }
  struct stat info;
  // Reached when the value has no file or its read failed. If the marker is still found, the
  // directory stands and the answer is simply no value.
  return {std::nullopt, ::fstatat(dir.fd, marker, &info, 0) == 0};
}

}  // namespace

std::optional<Value> ValueNamed(std::string_view name) {
  if (name == "_TMP") return kTemp;
  if (name == "_CRT") return kCritical;
  if (name == "_PSV") return kPassive;
  if (name == "_AC0") return kActive;
  return std::nullopt;
}

// The source is left at -1, so its destructor does not close the descriptor a second time.
OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept
    : fd(std::exchange(other.fd, -1)), layout(std::move(other.layout)) {}

OpenDirectory& OpenDirectory::operator=(OpenDirectory&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    layout = std::move(other.layout);
  }
  return *this;
}

OpenDirectory::~OpenDirectory() {
  if (fd >= 0) ::close(fd);
}

OpenDirectory Resolve(const DirectoryKind& kind, const std::string& root, int number) {
  OpenDirectory dir;
  dir.fd = ::open(kind.PathOf(root, number).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir && !kind.Learn(dir.fd, dir.layout)) return {};
  return dir;
}

std::optional<long long> KeptDirectories::Read(const std::string& root, int number, Value which) {
  Entry& entry = kept_[number];
  // Tested before the bit is set. A first kTemp read sets seen to 1; a first kCritical read tests
  // bit 2 and is not a repeat; a second kTemp read is, and may keep the directory.
  const bool again = entry.seen & (1u << which);
  entry.seen |= 1u << which;
  if (entry.dir) {
    const Reading reading = ReadThrough(entry.dir, kind_.Marker(), which);
    if (reading.stands) return reading.value;
    entry.dir = {};
  }
  OpenDirectory dir = Resolve(kind_, root, number);
  if (!dir) return std::nullopt;
  const Reading reading = ReadThrough(dir, kind_.Marker(), which);
  if (again && dir.layout.complete && reading.stands) entry.dir = std::move(dir);
  return reading.value;
}

}  // namespace kalorvik::acpi
