// Reading the value files of sysfs directories whose layout is fixed while
// they live (a zone's trip points, a hwmon chip's inputs): the layout is
// learnt when the directory is opened by path. Only directories read again
// after their first reading (the ones the program reads on every tick) stay
// open with their layout; the rest are opened for each reading and closed,
// so a tree of thousands of zones needs no descriptor per zone.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kalorvik::acpi {

// The values a zone object can stand for.
enum Value { kTemp, kCritical, kPassive, kActive, kValueCount };

// The value object `name` (_TMP, _CRT, _PSV, _AC0) stands for.
std::optional<Value> ValueNamed(std::string_view name);

struct Layout {
  std::array<std::string, kValueCount> files;          // the file of each value, empty when absent
  std::array<int, kValueCount> index{-1, -1, -1, -1};  // trip point or input number, -1 for none
  bool complete = true;  // false: a file deciding it failed to read; used once, never kept
};

// What a kind of directory is: where it is, and how it is learnt.
class DirectoryKind {
 public:
  virtual ~DirectoryKind() = default;
  virtual std::string PathOf(const std::string& root, int number) const = 0;
  // Whether the directory, open as `dir`, is one of this kind's, and its layout.
  virtual bool Learn(int dir, Layout& layout) const = 0;
  // A file every such directory holds while it lives.
  virtual const char* Marker() const = 0;
};

// A directory open for one use.
struct OpenDirectory {
  int fd = -1;
  Layout layout;
  OpenDirectory() = default;
  OpenDirectory(OpenDirectory&& other) noexcept;
  OpenDirectory& operator=(OpenDirectory&& other) noexcept;
  ~OpenDirectory();
  explicit operator bool() const { return fd >= 0; }
};

// Opens directory `number` of `kind` by path and learns it; closed (false)
// when it is missing or not of this kind.
OpenDirectory Resolve(const DirectoryKind& kind, const std::string& root, int number);

class KeptDirectories {
 public:
  explicit KeptDirectories(const DirectoryKind& kind) : kind_(kind) {}
  // The integer in value file `which` of directory `number`, or nothing.
  std::optional<long long> Read(const std::string& root, int number, Value which);
  void Forget() { kept_.clear(); }

 private:
  struct Entry {
    OpenDirectory dir;  // open while kept
    unsigned seen = 0;  // the values read so far, one bit each
  };
  const DirectoryKind& kind_;
  std::unordered_map<int, Entry> kept_;
};

}  // namespace kalorvik::acpi
