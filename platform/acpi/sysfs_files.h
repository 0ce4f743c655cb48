// Reading the small value files of sysfs, strictly: anything odd is a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalorvik::acpi {

// Sysfs value files are at most a page; ours are a few characters. Anything
// longer is not a value we know.
constexpr std::size_t kMaxValueLength = 256;

// A value file's text, kept on the stack: reading it allocates nothing.
struct ValueText {
  char data[kMaxValueLength + 1];
  std::size_t length = 0;
  std::string_view View() const { return {data, length}; }
};

// Fetches up to `size` bytes of file `name` relative to the directory
// `dirfd` in one read: the count, or -1 with errno set.
using FileReader = long (*)(int dirfd, const char* name, char* buffer, std::size_t size);

// The kernel's openat and read.
long ReadFromKernel(int dirfd, const char* name, char* buffer, std::size_t size);

// The reader every value file goes through; null puts the kernel's back.
// Tests put in one that fails some files as sysfs can (ENODATA, EIO).
void UseFileReader(FileReader reader);

// Reads `name` relative to the directory `dirfd` (AT_FDCWD: a plain path)
// into `text`, without trailing white space. False when the file is missing,
// unreadable, empty or longer than a value file can be; `error`, when given,
// receives the errno of a failure (0 for bad contents).
bool ReadValueAt(int dirfd, const char* name, ValueText& text, int* error = nullptr);

// The file's text without trailing white space, as above.
std::optional<std::string> ReadValueFile(const std::string& path, int* error = nullptr);

// The names in directory `name` relative to `dirfd` (AT_FDCWD: a plain
// path; "." the directory itself) into `names`: 0, or the errno of a failure.
int ListDirectory(int dirfd, const char* name, std::vector<std::string>& names);

// A decimal integer, optionally negative, and nothing else.
std::optional<long long> ParseInteger(std::string_view text);

// File `name` relative to `dirfd` holding one decimal integer within [low, high].
std::optional<long long> ReadIntegerAt(int dirfd, const char* name, long long low, long long high);

}  // namespace kalorvik::acpi
