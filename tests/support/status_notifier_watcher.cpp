// The watcher of a test's own and the host's reads.
#include "status_notifier_watcher.h"

#include "bus_client.h"

namespace kalorvik::testing {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItem = "org.kde.StatusNotifierItem";

// The object's registration hands `this` to these entries as their userdata, so OnRegister can
// cast it back to the watcher.
const sd_bus_vtable kWatcherVtable[] = {
    SD_BUS_VTABLE_START(SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", StatusNotifierWatcher::OnRegister, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", StatusNotifierWatcher::OnProperty, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", StatusNotifierWatcher::OnProperty, 0, 0),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_VTABLE_END};

}  // namespace

// Notes the service first and then answers as Start() was told, so Registered() also lists items
// that were refused or left waiting. A message that cannot be read returns early and leaves no
// entry.
int StatusNotifierWatcher::OnRegister(sd_bus_message* m, void* self, sd_bus_error* /*error*/) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(self);
  const char* service = nullptr;
  const int r = sd_bus_message_read(m, "s", &service);
  if (r < 0) return r;
  std::lock_guard lock(watcher->lock_);
  watcher->registered_.emplace_back(service);
  if (watcher->answer_ == Answer::kNever) {
    // The reference keeps the call alive until Stop(). Returning 1 marks it as handled, so sd-bus
    // sends no reply of its own and the caller keeps waiting.
    watcher->unanswered_.push_back(sd_bus_message_ref(m));
    return 1;
  }
  if (watcher->answer_ == Answer::kError)
    return sd_bus_reply_method_errorf(m, "org.kde.StatusNotifierWatcher.Error.Refused", "refused");
  return sd_bus_reply_method_return(m, "");
}

// Keeps the member alone, so signals of several items mix in one list in the order they arrive.
// Returning 0 lets other handlers see the message too.
int StatusNotifierWatcher::OnItemSignal(sd_bus_message* m, void* self, sd_bus_error* /*error*/) {
  auto* watcher = static_cast<StatusNotifierWatcher*>(self);
  std::lock_guard lock(watcher->lock_);
  watcher->signals_.emplace_back(sd_bus_message_get_member(m));
  return 0;
}

// Serves both properties of the table by name; the appended type has to match the one declared
// there. sd-bus takes a boolean as an int, hence the 1.
int StatusNotifierWatcher::OnProperty(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                                      const char* property, sd_bus_message* reply, void* /*self*/,
                                      sd_bus_error* /*error*/) {
  if (std::string(property) == "ProtocolVersion") return sd_bus_message_append(reply, "i", 0);
  return sd_bus_message_append(reply, "b", 1);
}

// The answer and the stop flag are set before the thread that uses them exists. The object and the
// signal match come before the name, so an item that sees the name appear finds the object in
// place. With flags 0 the request neither queues nor replaces, so Start() fails while another
// connection owns the name.
bool StatusNotifierWatcher::Start(const std::string& address, Answer answer) {
  answer_ = answer;
  stop_.store(false);
  bus_ = OpenBusClient(address);
  if (bus_ == nullptr) return false;
  if (sd_bus_add_object_vtable(bus_, nullptr, "/StatusNotifierWatcher", kWatcher, kWatcherVtable, this) < 0 ||
      sd_bus_add_match(bus_, nullptr, "type='signal',interface='org.kde.StatusNotifierItem'", OnItemSignal, this) < 0 ||
      sd_bus_request_name(bus_, kWatcher, 0) < 0) {
    bus_ = sd_bus_flush_close_unref(bus_);
    return false;
  }
  thread_ = std::thread([this] { ServeBus(bus_, stop_); });
  return true;
}

// Joins before it touches the held messages and the connection, as the thread uses both; after the
// join no lock is needed. A second call, such as the destructor's, finds nothing left to do.
void StatusNotifierWatcher::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  for (sd_bus_message* m : unanswered_) sd_bus_message_unref(m);
  unanswered_.clear();
  if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
}

std::vector<std::string> StatusNotifierWatcher::Registered() const {
  std::lock_guard lock(lock_);
  return registered_;
}

std::vector<std::string> StatusNotifierWatcher::Signals() const {
  std::lock_guard lock(lock_);
  return signals_;
}

bool ItemHost::Open(const std::string& address) {
  bus_ = OpenBusClient(address);
  return bus_ != nullptr;
}

ItemHost::~ItemHost() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

namespace {

// The property's value, entered: the caller reads it and unrefs the reply.
sd_bus_message* ReadProperty(sd_bus* bus, const std::string& service, const char* property, const char* type,
                             std::string& failure) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_get_property(bus, service.c_str(), kItemPath, kItem, property, &error, &reply, type);
  if (r < 0) {
    failure = std::string(property) + ": " + (error.name ? error.name : "failed");
    sd_bus_error_free(&error);
    return nullptr;
  }
  return reply;
}

}  // namespace

// A failed read leaves its reason in failure_, which a later success does not clear.
std::string ItemHost::Text(const std::string& service, const char* property) {
  sd_bus_message* reply = ReadProperty(bus_, service, property, "s", failure_);
  if (!reply) return "";
  const char* text = nullptr;
  std::string value;
  if (sd_bus_message_read(reply, "s", &text) >= 0 && text) value = text;
  sd_bus_message_unref(reply);
  return value;
}

bool ItemHost::Flag(const std::string& service, const char* property) {
  sd_bus_message* reply = ReadProperty(bus_, service, property, "b", failure_);
  if (!reply) return false;
  // sd-bus writes a boolean as a whole int, so a bool here would be overrun.
  int flag = 0;
  sd_bus_message_read(reply, "b", &flag);
  sd_bus_message_unref(reply);
  return flag != 0;
}

std::vector<ItemPixmap> ItemHost::Pixmaps(const std::string& service, const char* property) {
  std::vector<ItemPixmap> pixmaps;
  sd_bus_message* reply = ReadProperty(bus_, service, property, "a(iiay)", failure_);
  if (!reply) return pixmaps;
  if (sd_bus_message_enter_container(reply, 'a', "(iiay)") >= 0) {
    // Gives 0 at the end of the array, which ends the loop. An entry that cannot be read also ends
    // it, and the pixmaps before it are kept.
    while (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
      ItemPixmap p;
      const void* bytes = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_read(reply, "ii", &p.width, &p.height) < 0 ||
          sd_bus_message_read_array(reply, 'y', &bytes, &size) < 0)
        break;
      p.argb.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
      pixmaps.push_back(std::move(p));
      sd_bus_message_exit_container(reply);
    }
  }
  sd_bus_message_unref(reply);
  return pixmaps;
}

std::pair<std::string, std::string> ItemHost::ToolTip(const std::string& service) {
  std::pair<std::string, std::string> tip;
  sd_bus_message* reply = ReadProperty(bus_, service, "ToolTip", "(sa(iiay)ss)", failure_);
  if (!reply) return tip;
  const char *icon = nullptr, *title = nullptr, *text = nullptr;
  // A struct is read strictly in order, so the icon name and pixmaps have to be passed over to
  // reach the title and text.
  if (sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") >= 0 && sd_bus_message_read(reply, "s", &icon) >= 0 &&
      sd_bus_message_skip(reply, "a(iiay)") >= 0 && sd_bus_message_read(reply, "ss", &title, &text) >= 0) {
    tip = {title, text};
  }
  sd_bus_message_unref(reply);
  return tip;
}

// Sends i as both arguments: a count of 3 gives (0, 0), (1, 1) and (2, 2). The calls ask for no
// reply, so no answers pile up on this connection.
void ItemHost::Flood(const std::string& service, const char* method, int count) {
  for (int i = 0; i < count; ++i) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus_, &m, service.c_str(), kItemPath, kItem, method) < 0) return;
    if (sd_bus_message_append(m, "ii", i, i) >= 0 && sd_bus_message_set_expect_reply(m, 0) >= 0)
      sd_bus_send(bus_, m, nullptr);
    sd_bus_message_unref(m);
  }
  // Sending may only queue a message; this waits until the queue is written out.
  sd_bus_flush(bus_);
}

bool ItemHost::GetAll(const std::string& service) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus_, service.c_str(), kItemPath, "org.freedesktop.DBus.Properties", "GetAll",
                                   &error, &reply, "s", kItem);
  if (r < 0) failure_ = std::string("GetAll: ") + (error.name ? error.name : "failed");
  sd_bus_error_free(&error);
  if (reply) sd_bus_message_unref(reply);
  return r >= 0;
}

bool ItemHost::Call(const std::string& service, const char* method, int x, int y) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus_, service.c_str(), kItemPath, kItem, method, &error, nullptr, "ii", x, y);
  if (r < 0) failure_ = std::string(method) + ": " + (error.name ? error.name : "failed");
  // Does nothing on an error that was never set, so success takes the same path.
  sd_bus_error_free(&error);
  return r >= 0;
}

}  // namespace kalorvik::testing
