// A D-Bus session bus of a test's own (dbus-daemon with a configuration that
// activates nothing), and a small notification server on it that records
// every call with its arguments.
//
//   PrivateSessionBus bus;
//   if (!bus.Start(dir)) GTEST_SKIP() << "no dbus-daemon";
//   NotificationServer server;
//   ASSERT_TRUE(server.Start(bus.Address()));
//   ... the program notifies on bus.Address() ...
//   WaitFor([&] { return server.Calls().size() == 1; });
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program_process.h"

namespace kalorvik::testing {

class PrivateSessionBus {
 public:
  // Listens on `dir`/bus; false when dbus-daemon is missing or did not come up.
  // `beforeExec` runs in the daemon's process first (e.g. to drop to another user).
  bool Start(const std::filesystem::path& dir, const std::function<void()>& beforeExec = {});
  ~PrivateSessionBus();
  const std::string& Address() const { return address_; }
  // The daemon stops answering anyone (SIGSTOP), as a hung bus does.
  void Freeze();

 private:
  std::unique_ptr<Child> daemon_;
  std::string address_;
  bool frozen_ = false;
};

// One call the server received. Notify's hints are written "name=y:2" or
// "name=s:text", in the order sent.
struct NotificationCall {
  std::string member;  // "Notify" or "CloseNotification"
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string appIcon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::vector<std::string> hints;
  std::int32_t expireTimeout = 0;
  std::uint32_t id = 0;  // Notify: the id answered; CloseNotification: its argument
};

// The local time as a notification's body gives it, "14:02".
std::string LocalHourMinute();

// Whether `body` is `text` and " at HH:MM", the time from `before` to `after`
// (LocalHourMinute's, taken around the reading).
::testing::AssertionResult SaidAt(const std::string& body, const std::string& text, const std::string& before,
                                  const std::string& after);

class NotificationServer {
 public:
  // kError answers every call with the error named `error`.
  enum class Answer { kReply, kNever, kError };
  // Owns org.freedesktop.Notifications on the bus at `address`.
  bool Start(const std::string& address, Answer answer = Answer::kReply, const std::string& error = "");
  ~NotificationServer();
  std::vector<NotificationCall> Calls() const;
  std::size_t Count(const std::string& member) const;

  // sd-bus's method handlers; `self` is the server.
  static int OnNotify(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnClose(sd_bus_message* m, void* self, sd_bus_error* error);

 private:
  Answer answer_ = Answer::kReply;
  std::string error_;
  sd_bus* bus_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<NotificationCall> calls_;
  std::vector<sd_bus_message*> unanswered_;
  std::uint32_t nextId_ = 1;
};

}  // namespace kalorvik::testing
