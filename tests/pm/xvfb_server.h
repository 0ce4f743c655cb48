// An Xvfb of the test's own on a free display number.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
 public:
  // Empty display() when Xvfb is not installed or did not start.
  XvfbServer();
  ~XvfbServer();
  const std::string& display() const { return display_; }
  static bool Installed();
  void Kill();  // the server goes away, as when it crashes

 private:
  pid_t pid_ = -1;
  std::string display_;
};
