// A StatusNotifierWatcher of a test's own on a private session bus, and a
// host's reads of an item, as a panel's tray does them.
//
//   StatusNotifierWatcher watcher;
//   ASSERT_TRUE(watcher.Start(bus.Address()));
//   WaitFor([&] { return watcher.Registered().size() == 1; });
//   ItemHost host;
//   ASSERT_TRUE(host.Open(bus.Address()));
//   host.Text(watcher.Registered()[0], "Status");  // "Active"
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalorvik::testing {

class StatusNotifierWatcher {
 public:
  // kReply registers every item; kNever leaves the registration unanswered;
  // kError answers it with org.kde.StatusNotifierWatcher.Error.Refused.
  enum class Answer { kReply, kNever, kError };
  // Owns org.kde.StatusNotifierWatcher on the bus at `address`.
  bool Start(const std::string& address, Answer answer = Answer::kReply);
  // The watcher goes, and its name with it.
  void Stop();
  ~StatusNotifierWatcher() { Stop(); }

  // The services registered, as the items gave them.
  std::vector<std::string> Registered() const;
  // The item signals seen since the start, by member ("NewIcon", ...).
  std::vector<std::string> Signals() const;

  static int OnRegister(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnItemSignal(sd_bus_message* m, void* self, sd_bus_error* error);
  static int OnProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                        sd_bus_message* reply, void* self, sd_bus_error* error);

 private:
  Answer answer_ = Answer::kReply;
  sd_bus* bus_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<std::string> registered_;
  std::vector<std::string> signals_;
  std::vector<sd_bus_message*> unanswered_;
};

struct ItemPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;  // network byte order
};

// A host's connection, reading an item's properties and calling its methods.
class ItemHost {
 public:
  bool Open(const std::string& address);
  ~ItemHost();
  // "" (with the error in Failure()) when the read failed.
  std::string Text(const std::string& service, const char* property);
  bool Flag(const std::string& service, const char* property);
  std::vector<ItemPixmap> Pixmaps(const std::string& service, const char* property);
  // The tooltip's title and text.
  std::pair<std::string, std::string> ToolTip(const std::string& service);
  // Activate(x, y) and the like; false when it failed.
  bool Call(const std::string& service, const char* method, int x, int y);
  // `count` calls of `method` (x, y) sent without waiting for an answer.
  void Flood(const std::string& service, const char* method, int count);
  // Properties.GetAll of the item, waiting for the answer.
  bool GetAll(const std::string& service);
  const std::string& Failure() const { return failure_; }

 private:
  sd_bus* bus_ = nullptr;
  std::string failure_;
};

}  // namespace kalorvik::testing
