// A session bus that cannot be reached, and an answer that is only an error
// name: standard error says in words what failed, once, and the log goes on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "log_lines.h"
#include "notification_server.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

using kalorvik::testing::NotificationServer;
using kalorvik::testing::PrivateSessionBus;
using kalorvik::testing::WaitFor;

// A local TCP port with nobody listening on it: connecting is refused.
int RefusingPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // sin_port is still zero from the initialiser, so bind lets the kernel pick a free port and
  // getsockname reads it back in network byte order. If either call fails, port stays 0, which the
  // test rejects before building an address.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);  // bound, never listened on
  return port;
}

TEST(BusFaultsE2eTest, WhatFailedIsSaidInWordsOnce) {
  enum class Peer { kRefusedTcp, kErrorName };
  struct Case {
    const char* name;
    Peer peer;
    const char* said;
  };
  const Case cases[] = {
      {"a refused TCP connection", Peer::kRefusedTcp,
       "kalorvik: no desktop notification: the session bus could not be reached\n"},
      {"an error name alone", Peer::kErrorName,
       "kalorvik: no desktop notification: the session bus could not start the notification server "
       "(org.freedesktop.DBus.Error.Spawn.ChildSignaled)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kalorvik::testing::ProgramRun run("kalorvik-bus-faults");
    // The zone starts at 80.0 C, below both trip points, so each later write crosses exactly one
    // more: 87000 passes the passive 85000, then 96000 passes the critical 95000.
    run.Tree().AddZone(0, "acpitz", 80000, {{"critical", 95000}, {"passive", 85000}}, "\\_TZ_.THM0");
    // Declared outside the branch so that a started bus and server live until the end of the
    // iteration; the refused case leaves both unstarted.
    PrivateSessionBus bus;
    NotificationServer server;
    std::string address;
    if (c.peer == Peer::kRefusedTcp) {
      const int port = RefusingPort();
      ASSERT_NE(port, 0);
      address = "tcp:host=127.0.0.1,port=" + std::to_string(port);
    } else {
      // Skipping returns from the whole test, but the refused TCP case comes first in the table
      // and has already run by then.
      if (!bus.Start(run.Dir())) GTEST_SKIP() << "no dbus-daemon to run a session bus";
      ASSERT_TRUE(server.Start(bus.Address(), NotificationServer::Answer::kError,
                               "org.freedesktop.DBus.Error.Spawn.ChildSignaled"));
      address = bus.Address();
    }
    run.Start({.env = {"DBUS_SESSION_BUS_ADDRESS=" + address}});
    // A first log line shows the program is already logging before the temperature is raised.
    ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run.LogPath(), 1)) << run.Stderr();
    run.Tree().SetZoneFile(0, "temp", "87000\n");
    ASSERT_TRUE(WaitFor([&] { return run.Stderr().find(c.said) != std::string::npos; })) << run.Stderr();
    const std::size_t then = kalorvik::testing::ReadLog(run.LogPath()).lines.size();
    // The next change tries again, and says nothing more.
    run.Tree().SetZoneFile(0, "temp", "96000\n");
    // Waiting for three more lines shows that the log goes on after the failure, and gives a
    // repeated message time to appear.
    ASSERT_TRUE(kalorvik::testing::WaitForLogLines(run.LogPath(), then + 3)) << run.Stderr();
    const std::optional<int> status = run.Signal(SIGTERM);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.Stderr();
    // Comparing the whole of standard error, not searching it, is what proves "once": a second
    // copy of c.said after the 96.0 C line would break the equality.
    EXPECT_EQ(run.Stderr(), std::string("kalorvik: no display; running without a window\n"
                                        "kalorvik: 87.0 C reached the passive cooling temperature 85.0 C\n") +
                                c.said + "kalorvik: 96.0 C reached the critical temperature 95.0 C\n");
  }
}

}  // namespace
