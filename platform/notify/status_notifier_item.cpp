// The StatusNotifierItem: its properties read from the tray's record, its
// methods answered, its registration with the watcher kept up as watchers
// come and go.
#include "status_notifier_item.h"

#include <cerrno>
#include <cstring>

#include "crt.h"

#include "bus_error_text.h"
#include "notify_state.h"
#include "panel_seam.h"
#include "session_bus.h"
#include "tray_state.h"

namespace kalorvik::notify {

namespace {

constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";
// The sizes hosts ask for: 16 and 22 px panels, 24, 32 and 48 px on HiDPI.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48};
constexpr std::uint64_t kAnswerWithin = 5000;  // ms
constexpr std::uint64_t kCallTimeoutUsec = 10'000'000;

const SdBus* itemBus = nullptr;

void SayNoItem(const std::string& why) {
  TrayState& t = Tray();
  if (t.said) return;
  t.said = true;
  CrtMessage("no tray item: %s", CrtShownText(why.c_str()).c_str());
}

// ARGB32 in network byte order, as the item's pixmaps are.
void DrawPixmaps() {
  TrayState& t = Tray();
  if (t.drawnAny && t.drawn == t.content) return;
  t.pixmaps.clear();
  for (const int size : kIconSizes) {
    const std::vector<std::uint32_t> argb = tray::DrawTrayPicture(t.content, size, size);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(argb.size() * 4);
    for (const std::uint32_t p : argb) {
      bytes.push_back(static_cast<std::uint8_t>(p >> 24));
      bytes.push_back(static_cast<std::uint8_t>(p >> 16));
      bytes.push_back(static_cast<std::uint8_t>(p >> 8));
      bytes.push_back(static_cast<std::uint8_t>(p));
    }
    t.pixmaps.push_back(std::move(bytes));
  }
  t.drawn = t.content;
  t.drawnAny = true;
}

int AppendPixmaps(sd_bus_message* reply) {
  DrawPixmaps();
  const TrayState& t = Tray();
  int r = itemBus->openContainer(reply, 'a', "(iiay)");
  for (std::size_t i = 0; r >= 0 && i < t.pixmaps.size(); ++i) {
    const int size = kIconSizes[i];
    r = itemBus->openContainer(reply, 'r', "iiay");
    if (r >= 0) r = itemBus->append(reply, "ii", size, size);
    if (r >= 0) r = itemBus->appendArray(reply, 'y', t.pixmaps[i].data(), t.pixmaps[i].size());
    if (r >= 0) r = itemBus->closeContainer(reply);
  }
  if (r >= 0) r = itemBus->closeContainer(reply);
  return r;
}

int GetText(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* property,
            sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  const TrayState& t = Tray();
  const char* value = "";
  if (std::strcmp(property, "Category") == 0) value = "Hardware";
  if (std::strcmp(property, "Id") == 0) value = "kalorvik";
  if (std::strcmp(property, "Title") == 0) value = "Kalorvik";
  if (std::strcmp(property, "Status") == 0) value = t.attention ? "NeedsAttention" : "Active";
  return itemBus->append(reply, "s", value);
}

int GetIconPixmap(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
                  sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  return AppendPixmaps(reply);
}

int GetNoPixmap(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
                sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  int r = itemBus->openContainer(reply, 'a', "(iiay)");
  if (r >= 0) r = itemBus->closeContainer(reply);
  return r;
}

int GetToolTip(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
               sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  int r = itemBus->openContainer(reply, 'r', "sa(iiay)ss");
  if (r >= 0) r = itemBus->append(reply, "s", "");
  if (r >= 0) r = itemBus->openContainer(reply, 'a', "(iiay)");
  if (r >= 0) r = itemBus->closeContainer(reply);
  if (r >= 0) r = itemBus->append(reply, "ss", "Kalorvik", Tray().toolTip.c_str());
  if (r >= 0) r = itemBus->closeContainer(reply);
  return r;
}

int GetIsMenu(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* /*property*/,
              sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  return itemBus->append(reply, "b", 0);
}

// Done on the loop's turn, once however often it was asked.
int OnActivate(sd_bus_message* m, void* /*userdata*/, sd_bus_error* /*error*/) {
  Tray().activate = true;
  return itemBus->replyMethodReturn(m, "");
}

// The program has no menu and nothing to scroll.
int OnNothing(sd_bus_message* m, void* /*userdata*/, sd_bus_error* /*error*/) {
  return itemBus->replyMethodReturn(m, "");
}

// SD_BUS_VTABLE_START without its reference to the library's format symbol,
// which would link libsystemd: with no reference the library reads the
// table as one without parameter names, as it is.
constexpr sd_bus_vtable kStart = {
    .type = _SD_BUS_VTABLE_START,
    .flags = SD_BUS_VTABLE_UNPRIVILEGED,
    .x = {.start = {.element_size = sizeof(sd_bus_vtable), .features = 0, .vtable_format_reference = nullptr}}};

const sd_bus_vtable kItemVtable[] = {
    kStart,
    SD_BUS_PROPERTY("Category", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("Id", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("Title", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("Status", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("IconName", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetIconPixmap, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", GetNoPixmap, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", GetNoPixmap, 0, 0),
    SD_BUS_PROPERTY("AttentionMovieName", "s", GetText, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetToolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", GetIsMenu, 0, 0),
    SD_BUS_METHOD("Activate", "ii", "", OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", OnNothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", OnNothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", OnNothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

void CancelCall() {
  TrayState& t = Tray();
  if (t.call) t.call = itemBus->slotUnref(t.call);
  t.registering = false;
}

// No watcher takes the item (for now): the driver's own icon stands in.
void Unregistered() {
  TrayState& t = Tray();
  t.registered = false;
  t.settled = true;
}

int Answered(sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/);

bool Call(const char* destination, const char* path, const char* interface, const char* member, const char* argument,
          bool registering) {
  TrayState& t = Tray();
  CancelCall();
  sd_bus_message* call = nullptr;
  int r = itemBus->newMethodCall(State().bus, &call, destination, path, interface, member);
  if (r >= 0) r = itemBus->append(call, "s", argument);
  if (r >= 0) r = itemBus->callAsync(State().bus, &t.call, call, Answered, nullptr, kCallTimeoutUsec);
  if (call) itemBus->messageUnref(call);
  if (r < 0) {
    t.call = nullptr;
    return false;
  }
  t.registering = registering;
  t.callSince = RealMilliseconds();
  return true;
}

void Register() {
  const char* unique = nullptr;
  if (itemBus->getUniqueName(State().bus, &unique) < 0 || !unique ||
      !Call(kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem", unique, true)) {
    SayNoItem("cannot register with the status notifier watcher");
    Unregistered();
  }
}

int Answered(sd_bus_message* reply, void* /*userdata*/, sd_bus_error* /*error*/) {
  TrayState& t = Tray();
  t.call = itemBus->slotUnref(t.call);
  const bool registering = t.registering;
  t.registering = false;
  if (itemBus->isMethodError(reply, nullptr) > 0) {
    const sd_bus_error* error = itemBus->getError(reply);
    const char* name = error ? error->name : nullptr;
    // Asked whether a watcher is there, none is no failure; a watcher that
    // went before answering is followed by its name's change; a connection
    // that ended is the notification's to say, at its first change.
    const bool none = name && std::strcmp(name, registering ? "org.freedesktop.DBus.Error.NoReply"
                                                            : "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
    if (!none && itemBus->isOpen(State().bus) > 0)
      SayNoItem(BusErrorText(name, registering ? "status notifier watcher" : "session bus"));
    Unregistered();
    return 0;
  }
  if (registering) {
    t.registered = true;
    t.settled = true;
  } else {
    Register();
  }
  return 0;
}

// A watcher that appears, or another that takes the name, is asked afresh;
// one that goes takes the item with it.
int OnWatcherOwner(sd_bus_message* m, void* /*userdata*/, sd_bus_error* /*error*/) {
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (itemBus->read(m, "sss", &name, &before, &after) < 0 || !name || std::strcmp(name, kWatcher) != 0) return 0;
  CancelCall();
  Unregistered();
  if (after && *after) Register();
  return 0;
}

}  // namespace

bool StartItem(const SdBus& bus) {
  itemBus = &bus;
  TrayState& t = Tray();
  NotifyState& s = State();
  int r = bus.addObjectVtable(s.bus, &t.object, kPath, kInterface, kItemVtable, nullptr);
  if (r >= 0) r = bus.addMatchAsync(s.bus, &t.match, kWatcherMatch, OnWatcherOwner, nullptr, nullptr);
  if (r < 0 ||
      !Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", kWatcher, false)) {
    SayNoItem(std::string("cannot put the item on the session bus (") + std::strerror(r < 0 ? -r : EIO) + ")");
    DropItem(bus);
    return false;
  }
  return true;
}

void SignalItemChanges(const SdBus& bus, bool icon, bool status, bool toolTip) {
  const TrayState& t = Tray();
  sd_bus* connection = State().bus;
  if (!t.registered || !connection) return;
  if (icon) bus.emitSignal(connection, kPath, kInterface, "NewIcon", "");
  if (status)
    bus.emitSignal(connection, kPath, kInterface, "NewStatus", "s", t.attention ? "NeedsAttention" : "Active");
  if (toolTip) bus.emitSignal(connection, kPath, kInterface, "NewToolTip", "");
}

void ServiceItem(const SdBus& bus) {
  TrayState& t = Tray();
  itemBus = &bus;
  if (t.call && RealMilliseconds() - t.callSince >= kAnswerWithin) {
    const bool registering = t.registering;
    CancelCall();
    SayNoItem(registering ? "no answer from the status notifier watcher within 5 s"
                          : "no answer from the session bus within 5 s");
    Unregistered();
  }
  if (t.activate) {
    t.activate = false;
    // No time of the click comes over the bus.
    kalorvik::pm::BringFrameForward(0);
  }
}

void DropItem(const SdBus& bus) {
  TrayState& t = Tray();
  itemBus = &bus;
  CancelCall();
  if (t.match) t.match = bus.slotUnref(t.match);
  if (t.object) t.object = bus.slotUnref(t.object);
  t.activate = false;
  Unregistered();
}

}  // namespace kalorvik::notify
