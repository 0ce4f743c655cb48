// Notify and CloseNotification as asynchronous calls, and their answers.
#include "notification_calls.h"

#include <cstring>

#include "bus_error_text.h"
#include "notify_state.h"
#include "session_bus.h"

namespace kalorvik::notify {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The server's own default for how long it shows a notification; a critical
// one stays until closed, as servers keep critical notifications.
constexpr std::int32_t kServerDefaultTimeout = -1;
// sd-bus's own deadline; the loop's shorter one comes first.
constexpr std::uint64_t kCallTimeoutUsec = 10'000'000;

const SdBus* answering = nullptr;

// What failed, from the error's name only: a D-Bus name is plain ASCII,
// where the message is the server's free text. An error made up by sd-bus
// for a connection that ended says how it ended instead.
std::string ErrorText(sd_bus_message* reply) {
  NotifyState& s = State();
  if (answering->isReady(s.bus) > 0) s.reached = true;
  if (answering->isOpen(s.bus) <= 0)
    return s.reached ? "the session bus went away" : "the session bus could not be reached";
  const sd_bus_error* error = answering->getError(reply);
  return BusErrorText(error ? error->name : nullptr, "notification server");
}

int Answered(sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  NotifyState& s = State();
  s.call = answering->slotUnref(s.call);
  const Shown sent = s.sending;
  s.sending = Shown::kNothing;
  if (answering->isMethodError(reply, nullptr) > 0) {
    SayUnavailable(ErrorText(reply));
    // Nothing is known to be shown; a later change tries again.
    s.shown = Shown::kNothing;
    s.id = 0;
    return 0;
  }
  s.shown = sent;
  if (sent == Shown::kNothing) {
    s.id = 0;
  } else {
    std::uint32_t id = 0;
    if (answering->read(reply, "u", &id) < 0) id = 0;
    s.id = id;
  }
  Flush();
  return 0;
}

bool Send(const SdBus& bus, sd_bus_message* call, Shown sending) {
  NotifyState& s = State();
  answering = &bus;
  const int r = bus.callAsync(s.bus, &s.call, call, Answered, nullptr, kCallTimeoutUsec);
  bus.messageUnref(call);
  if (r < 0) {
    s.call = nullptr;
    // Closed on the loop's next turn: this may run inside one of the bus's own callbacks.
    s.broken = std::string("cannot send to the notification server (") + std::strerror(-r) + ")";
    return false;
  }
  s.sending = sending;
  s.callSince = RealMilliseconds();
  return true;
}

sd_bus_message* NewCall(const SdBus& bus, const char* member) {
  sd_bus_message* call = nullptr;
  if (bus.newMethodCall(State().bus, &call, kService, kPath, kInterface, member) < 0) return nullptr;
  return call;
}

}  // namespace

bool SendNotify(const SdBus& bus, const std::string& body, std::uint8_t urgency, std::uint32_t replacesId) {
  sd_bus_message* call = NewCall(bus, "Notify");
  if (!call) return false;
  const int r = bus.append(call, "susssasa{sv}i", "Kalorvik", replacesId, "kalorvik", "Kalorvik", body.c_str(), 0, 2,
                           "urgency", "y", urgency, "desktop-entry", "s", "kalorvik", kServerDefaultTimeout);
  if (r < 0) {
    bus.messageUnref(call);
    return false;
  }
  return Send(bus, call, urgency >= 2 ? Shown::kCritical : Shown::kNormal);
}

bool SendClose(const SdBus& bus, std::uint32_t id) {
  sd_bus_message* call = NewCall(bus, "CloseNotification");
  if (!call) return false;
  if (bus.append(call, "u", id) < 0) {
    bus.messageUnref(call);
    return false;
  }
  return Send(bus, call, Shown::kNothing);
}

bool SendLastClose(const SdBus& bus, std::uint32_t id) {
  sd_bus_message* call = NewCall(bus, "CloseNotification");
  if (!call) return false;
  int r = bus.append(call, "u", id);
  if (r >= 0) r = bus.setExpectReply(call, 0);
  if (r >= 0) r = bus.send(State().bus, call, nullptr);
  bus.messageUnref(call);
  return r >= 0;
}

}  // namespace kalorvik::notify
