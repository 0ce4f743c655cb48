// A directory of a test's own under the temporary directory, removed with
// all it holds when the test is done, also where the test took write or
// search permission away from something inside it.
//
//   kalorvik::testing::ScratchDirectory scratch("kalorvik-log");
//   scratch.Enter();                        // the current directory until it goes
//   std::ifstream log(scratch.Path() / "kalor.log");
//
// Header-only, so that every test program and tool that builds a sysfs tree
// has it without another library.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kalorvik::testing {

// Makes <temporary directory>/<prefix>-XXXXXX; throws std::runtime_error
// when it cannot.
inline std::filesystem::path MakeScratchDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
  return pattern;
}

// Removes `path` and everything below it, giving each directory its owner's
// permissions back first; what still cannot go is left quietly.
inline void RemoveDirectoryTree(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      if (fs::is_directory(it->symlink_status(ec))) RemoveDirectoryTree(it->path());
  }
  fs::remove_all(path, ec);
}

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix = "kalorvik-test") : path_(MakeScratchDirectory(prefix)) {}
  ~ScratchDirectory() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    RemoveDirectoryTree(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Makes it the current directory; the previous one comes back when it goes.
  void Enter() {
    if (previous_.empty()) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace kalorvik::testing
