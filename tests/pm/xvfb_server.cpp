/*
 * Starts a private X server as a child process and learns its display number through a pipe. The
 * constructor forks, the child runs Xvfb with the pipe's write end as -displayfd, and the parent
 * collects characters up to the newline. Kill() ends and reaps the child, and the destructor calls
 * it too.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

bool XvfbServer::Installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

XvfbServer::XvfbServer(const std::string& screen, const std::string& visualClass) {
  if (!Installed()) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    dup2(devnull, 1);
    if (visualClass.empty())
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
    else
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-cc",
            visualClass.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With its own write end open the parent would see no end of file from a child that exits early,
  // and would sit out the 20 second poll.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  // Xvfb writes the display number once it accepts connections.
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

void XvfbServer::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Makes a second Kill(), such as the destructor's, do nothing.
    pid_ = -1;
  }
}

XvfbServer::~XvfbServer() { Kill(); }
