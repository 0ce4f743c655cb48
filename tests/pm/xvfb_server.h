// An Xvfb of the test's own on a free display number.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
 public:
  // Empty display() when Xvfb is not installed or did not start. `screen` is
  // Xvfb's WxHxD; `visualClass`, when not empty, its -cc class number.
  explicit XvfbServer(const std::string& screen = "640x480x24", const std::string& visualClass = "");
  ~XvfbServer();
  const std::string& display() const { return display_; }
  static bool Installed();
  void Kill();  // the server goes away, as when it crashes

 private:
  pid_t pid_ = -1;
  std::string display_;
};
