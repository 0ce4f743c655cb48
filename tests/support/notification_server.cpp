// The private session bus and the recording notification server.
#include "notification_server.h"

#include "bus_client.h"

#include <poll.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace kalorvik::testing {

namespace fs = std::filesystem;

// Writes the configuration, starts the daemon and takes its address from a pipe. The daemon prints
// that address once it listens, so a true return means that clients can connect.
bool PrivateSessionBus::Start(const fs::path& dir, const std::function<void()>& beforeExec) {
  const std::string daemon = DBUS_DAEMON_PROGRAM;
  if (daemon.empty() || access(daemon.c_str(), X_OK) != 0) return false;
  // No service directories: nothing is started on demand, so a missing
  // server stays missing.
  const fs::path config = dir / "session-bus.conf";
  std::ofstream(config) << "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:path="
                        << (dir / "bus").string()
                        << "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";
  int fds[2];
  if (pipe(fds) != 0) return false;
  // The pipe's write end becomes the child's descriptor 3, the one --print-address=3 names.
  daemon_ = std::make_unique<Child>(
      std::vector<std::string>{daemon, "--config-file=" + config.string(), "--nofork", "--print-address=3"},
      Environment({}), dir, dir / "dbus.out", dir / "dbus.err", fds[1], beforeExec);
  // With this copy left open, a daemon that exits early would never give end of file on the pipe,
  // and the loop below would run to the deadline instead of breaking off.
  close(fds[1]);
  std::string line;
  pollfd p = {fds[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end && line.find('\n') == std::string::npos) {
    // The wait is cut into 100 ms pieces so that the deadline is looked at even when nothing
    // arrives.
    if (poll(&p, 1, 100) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      line += c;
    }
  }
  close(fds[0]);
  // Covers the deadline, a failed read and an address cut short: without its newline the line is
  // not taken.
  if (line.find('\n') == std::string::npos) return false;
  address_ = line.substr(0, line.find('\n'));
  return true;
}

void PrivateSessionBus::Freeze() {
  if (!daemon_) return;
  kill(daemon_->pid(), SIGSTOP);
  frozen_ = true;
}

// This body runs before the member daemon_ is destroyed, so SIGCONT is sent ahead of the SIGTERM
// from Child's destructor.
PrivateSessionBus::~PrivateSessionBus() {
  // A stopped daemon must run again to end on SIGTERM.
  if (daemon_ && frozen_) kill(daemon_->pid(), SIGCONT);
}

namespace {

// Unprivileged, as the desktop's servers are: sd-bus would otherwise ask the
// bus for the caller's credentials first, and drop the call of one that has
// already gone.
const sd_bus_vtable kServerVtable[] = {
    SD_BUS_VTABLE_START(SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", NotificationServer::OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CloseNotification", "u", "", NotificationServer::OnClose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// "name=y:2" or "name=s:text" for one a{sv} entry.
int ReadHint(sd_bus_message* m, std::string& hint) {
  const char* name = nullptr;
  int r = sd_bus_message_read(m, "s", &name);
  if (r < 0) return r;
  char type = 0;
  const char* contents = nullptr;
  // Peeking gives the signature inside the variant without consuming it, which picks the typed
  // read below. Each branch then consumes the variant, since the caller cannot leave the
  // dictionary entry with part of it unread. A type other than y or s is recorded without its
  // value: an int32 named "x" becomes "x=i:".
  r = sd_bus_message_peek_type(m, &type, &contents);
  if (r < 0) return r;
  hint = std::string(name) + "=" + (contents ? contents : "?") + ":";
  if (contents && std::string(contents) == "y") {
    std::uint8_t y = 0;
    r = sd_bus_message_read(m, "v", "y", &y);
    // to_string writes the byte as a number; appending it directly would add a character.
    hint += std::to_string(y);
  } else if (contents && std::string(contents) == "s") {
    const char* text = nullptr;
    r = sd_bus_message_read(m, "v", "s", &text);
    if (r >= 0) hint += text;
  } else {
    r = sd_bus_message_skip(m, "v");
  }
  return r;
}

// Fields must be read in the order of the signature susssasa{sv}i, as the message is a stream. A
// negative result stops the reading at once and goes back through OnNotify to sd-bus, with nothing
// recorded.
int ReadNotify(sd_bus_message* m, NotificationCall& call) {
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  int r = sd_bus_message_read(m, "susss", &app, &call.replacesId, &icon, &summary, &body);
  if (r < 0) return r;
  // The pointers read above belong to the message, so the text is copied into the call, which
  // outlives it.
  call.appName = app;
  call.appIcon = icon;
  call.summary = summary;
  call.body = body;
  r = sd_bus_message_enter_container(m, 'a', "s");
  if (r < 0) return r;
  const char* action = nullptr;
  while ((r = sd_bus_message_read(m, "s", &action)) > 0) call.actions.emplace_back(action);
  // The loop stops on 0 at the array's end or on a negative error; only the first may go on to
  // leave the container.
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    std::string hint;
    if ((r = ReadHint(m, hint)) < 0) return r;
    call.hints.push_back(hint);
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  return sd_bus_message_read(m, "i", &call.expireTimeout);
}

}  // namespace

int NotificationServer::OnNotify(sd_bus_message* m, void* self, sd_bus_error* /*error*/) {
  auto* server = static_cast<NotificationServer*>(self);
  NotificationCall call;
  call.member = "Notify";
  const int r = ReadNotify(m, call);
  if (r < 0) return r;
  // Handlers run on the server's thread while tests call Calls() and Count() from their own; the
  // lock covers the id counter and both lists.
  std::lock_guard lock(server->lock_);
  // A replacement keeps the id it names and uses up no new one: calls with replacesId 0, 0 and 1
  // get the ids 1, 2 and 1.
  call.id = call.replacesId != 0 ? call.replacesId : server->nextId_++;
  // Recorded before any answer is sent, so a client that has its reply can count on the call being
  // in Calls(), refused ones included.
  server->calls_.push_back(call);
  if (server->answer_ == Answer::kNever) {
    // Kept, so that nothing answers it for us.
    server->unanswered_.push_back(sd_bus_message_ref(m));
    // A positive return marks the call as handled although no reply was sent, which leaves the
    // caller waiting.
    return 1;
  }
  if (server->answer_ == Answer::kError) return sd_bus_reply_method_errorf(m, server->error_.c_str(), "refused");
  return sd_bus_reply_method_return(m, "u", call.id);
}

int NotificationServer::OnClose(sd_bus_message* m, void* self, sd_bus_error* /*error*/) {
  auto* server = static_cast<NotificationServer*>(self);
  NotificationCall call;
  call.member = "CloseNotification";
  // The id here is the caller's argument, not one given out, and the other fields keep their
  // defaults.
  const int r = sd_bus_message_read(m, "u", &call.id);
  if (r < 0) return r;
  std::lock_guard lock(server->lock_);
  server->calls_.push_back(call);
  if (server->answer_ == Answer::kNever) {
    server->unanswered_.push_back(sd_bus_message_ref(m));
    return 1;
  }
  if (server->answer_ == Answer::kError) return sd_bus_reply_method_errorf(m, server->error_.c_str(), "refused");
  return sd_bus_reply_method_return(m, "");
}

bool NotificationServer::Start(const std::string& address, Answer answer, const std::string& error) {
  answer_ = answer;
  error_ = error;
  bus_ = OpenBusClient(address);
  if (bus_ == nullptr) return false;
  // The object is added before the name is requested, so whoever finds the name finds its methods
  // too. With flags 0 the request fails if the name already has an owner.
  if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               kServerVtable, this) < 0 ||
      sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) < 0) {
    // The call returns null, which keeps the destructor from releasing the bus a second time.
    bus_ = sd_bus_flush_close_unref(bus_);
    return false;
  }
  // An sd-bus connection is not thread-safe: from here on bus_ belongs to this thread until the
  // destructor has joined it.
  thread_ = std::thread([this] { ServeBus(bus_, stop_); });
  return true;
}

// The join must come before the releases, as the thread may still be using the bus and adding to
// unanswered_. After it no lock is needed.
NotificationServer::~NotificationServer() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  for (sd_bus_message* m : unanswered_) sd_bus_message_unref(m);
  if (bus_) sd_bus_close_unref(bus_);
}

// Returns a copy, so the caller can walk it while new calls are being added.
std::vector<NotificationCall> NotificationServer::Calls() const {
  std::lock_guard lock(lock_);
  return calls_;
}

std::size_t NotificationServer::Count(const std::string& member) const {
  std::size_t n = 0;
  // Calls() takes the lock itself; holding it here as well would deadlock, as std::mutex is not
  // recursive.
  for (const NotificationCall& c : Calls()) n += c.member == member;
  return n;
}

}  // namespace kalorvik::testing
