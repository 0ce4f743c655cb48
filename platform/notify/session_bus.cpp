// Finding the session bus, connecting to it without waiting, and the
// message loop's service that drives the connection.
#include "session_bus.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "loop_service.h"
#include "notification_calls.h"
#include "status_notifier_item.h"
#include "tray_state.h"
#include "notify_state.h"

namespace kalorvik::notify {

namespace {

// A call unanswered for this long is taken as no answer, also while the
// connection is still authenticating, which has no deadline of its own here.
constexpr std::uint64_t kAnswerWithin = 5000;  // ms
// Enough for a burst of replies; what is left waits for the next turn.
constexpr int kStepsPerTurn = 64;

// Bytes other than these are escaped in a D-Bus address.
bool PlainInAddress(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-_/.*", c) != nullptr;
}

std::string UnixPathAddress(const std::string& path) {
  static const char kHex[] = "0123456789abcdef";
  std::string address = "unix:path=";
  for (const char c : path) {
    if (PlainInAddress(c)) {
      address += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 0xF];
    }
  }
  return address;
}

class BusService final : public kalorvik::pm::LoopService {
 public:
  int Fd() const override {
    const NotifyState& s = State();
    return s.bus ? bus_->getFd(s.bus) : -1;
  }
  short Events() const override {
    const NotifyState& s = State();
    const int events = s.bus ? bus_->getEvents(s.bus) : 0;
    return static_cast<short>(events > 0 ? events : 0);
  }
  void Run() override {
    NotifyState& s = State();
    for (int i = 0; s.bus && i < kStepsPerTurn; ++i) {
      const int r = bus_->process(s.bus, nullptr);
      if (r >= 0 && bus_->isReady(s.bus) > 0) s.reached = true;
      if (r == 0) break;
      if (r < 0) {
        // Said when the notification has something to tell; the tray's
        // connection at start leaves it to the first change.
        const bool told = s.call || s.wanted != Shown::kNothing || s.shown != Shown::kNothing;
        Disconnect(!told       ? std::string()
                   : s.reached ? std::string("the session bus went away (") + std::strerror(-r) + ")"
                               : std::string("the session bus could not be reached"));
        return;
      }
    }
    if (!s.broken.empty()) {
      Disconnect(s.broken);
      return;
    }
    if (s.call && RealMilliseconds() - s.callSince >= kAnswerWithin) {
      if (!Tray().object) {
        Disconnect("no answer from the notification server within 5 s");
        return;
      }
      // The tray's item lives on the connection: only the call is given up.
      GiveUpCall("no answer from the notification server within 5 s");
    }
    ServiceItem(*bus_);
    ArrangeTray();
    Flush();
  }
  void Finish() override { FinishBus(); }
  const SdBus* bus_ = nullptr;
};

BusService service;

}  // namespace

std::uint64_t RealMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec / 1000000);
}

std::string SessionBusAddress() {
  NotifyState& s = State();
  if (s.addressSet) return s.address;
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return "";
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  return UnixPathAddress(path);
}

namespace {

const SdBus* Connect(bool quiet) {
  NotifyState& s = State();
  if (s.bus) return service.bus_;
  const auto say = [&](const std::string& why) {
    if (!quiet) SayUnavailable(why);
  };
  if (s.libraryMissing) {
    say(s.libraryWhy);
    return nullptr;
  }
  const std::string address = SessionBusAddress();
  if (address.empty()) {
    // Said once, at the first change there was to tell; nothing is loaded.
    say("no session bus");
    return nullptr;
  }
  std::string why;
  const SdBus* bus = LoadSdBus(why);
  if (!bus) {
    s.libraryMissing = true;
    s.libraryWhy = why;
    say(why);
    return nullptr;
  }
  sd_bus* connection = nullptr;
  int r = bus->busNew(&connection);
  if (r >= 0) r = bus->setAddress(connection, address.c_str());
  if (r >= 0) r = bus->setBusClient(connection, 1);
  // Connects and starts the handshake without waiting; the loop goes on with it.
  if (r >= 0) r = bus->start(connection);
  if (r < 0) {
    if (connection) bus->unref(connection);
    say(std::string("cannot connect to the session bus (") + std::strerror(-r) + ")");
    return nullptr;
  }
  s.bus = connection;
  service.bus_ = bus;
  kalorvik::pm::SetLoopService(&service);
  return bus;
}

}  // namespace

const SdBus* Connect() {
  return Connect(false);
}

const SdBus* ConnectQuietly() {
  return Connect(true);
}

const SdBus* ConnectedBus() {
  return State().bus ? service.bus_ : nullptr;
}

// One step of the connection's work, waiting for it until `end` at most;
// false once the time is up or the connection has failed.
bool StepUntil(const SdBus& bus, std::uint64_t end) {
  NotifyState& s = State();
  const int r = bus.process(s.bus, nullptr);
  if (r < 0) return false;
  const std::uint64_t now = RealMilliseconds();
  if (now >= end) return false;
  if (r > 0) return true;
  pollfd p{bus.getFd(s.bus), static_cast<short>(std::max(bus.getEvents(s.bus), 0)), 0};
  // A signal only cuts the wait short.
  poll(&p, 1, static_cast<int>(end - now));
  return RealMilliseconds() < end;
}

void FinishBus() {
  NotifyState& s = State();
  if (!s.bus) return;
  const SdBus& bus = *service.bus_;
  s.finishing = true;
  const std::uint64_t end = RealMilliseconds() + kFinishWithin;
  // A notification on its way: its answer has the id to close.
  while (s.bus && s.call && s.sending != Shown::kNothing && StepUntil(bus, end)) {
  }
  const bool closing = s.call && s.sending == Shown::kNothing;
  if (s.bus && s.id != 0 && !closing) SendLastClose(bus, s.id);
  std::uint64_t queued = 0;
  while (s.bus && bus.getQueuedWrite(s.bus, &queued) >= 0 && queued > 0 && StepUntil(bus, end)) {
  }
  // The tray goes with the program: the item with the connection, the driver's icon with the display.
  Tray().off = true;
  Disconnect("");
  s.finishing = false;
}

int BusFd() {
  return service.Fd();
}

void ServiceBus() {
  if (State().bus) service.Run();
}

void GiveUpCall(const std::string& why) {
  NotifyState& s = State();
  SayUnavailable(why);
  if (s.call) s.call = service.bus_->slotUnref(s.call);
  s.sending = Shown::kNothing;
  s.shown = Shown::kNothing;
  s.id = 0;
}

void Disconnect(const std::string& why) {
  NotifyState& s = State();
  if (!why.empty()) SayUnavailable(why);
  if (s.call) s.call = service.bus_->slotUnref(s.call);
  if (service.bus_) DropItem(*service.bus_);
  if (s.bus) {
    service.bus_->close(s.bus);
    s.bus = service.bus_->unref(s.bus);
  }
  kalorvik::pm::SetLoopService(nullptr);
  s.broken.clear();
  s.reached = false;
  ArrangeTray();
  s.sending = Shown::kNothing;
  s.shown = Shown::kNothing;
  s.id = 0;
}

}  // namespace kalorvik::notify
