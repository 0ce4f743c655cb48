// Time-limited, validated property reads over the XCB connection behind a
// Display. Xlib stays the connection's owner; XCB requests made on the side
// are how Xlib and XCB are meant to be mixed, and events read meanwhile wait
// in XCB's queue for Xlib's next look.
#include "x11_properties.h"

#include <X11/Xlib-xcb.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "crt_process.h"
#include "x11_symbols.h"

namespace kalorvik::pm::x11 {
namespace {

using Clock = std::chrono::steady_clock;

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

// Per connection: the request whose answer did not come in time.
std::map<Display*, unsigned int> lateAnswers;

xcb_connection_t* Connection(Display* dpy) {
  return dpy ? XGetXCBConnection(dpy) : nullptr;
}

// True once the late answer (if any) has come, or the connection broke.
bool LateAnswerCame(Display* dpy, xcb_connection_t* c) {
  auto it = lateAnswers.find(dpy);
  if (it == lateAnswers.end()) return true;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(c, it->second, &reply, &error) == 0) return false;
  std::free(reply);
  std::free(error);
  lateAnswers.erase(it);
  return true;
}

// The reply to `sequence`, or nothing: an error, a broken connection, or no
// answer by `limit` or before a close signal (the request is then the late
// one).
void* Await(Display* dpy, xcb_connection_t* c, unsigned int sequence, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Reads what the socket holds without waiting.
    if (xcb_poll_for_reply(c, sequence, &reply, &error) != 0) {
      std::free(error);
      return reply;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {crt::CloseSignalFd(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    // A close request waits for nobody.
    if (fds[1].revents & POLLIN) break;
  }
  lateAnswers[dpy] = sequence;
  return nullptr;
}

// Sends a request only when it cannot wait on a full socket, and only to a
// server that is answering.
xcb_connection_t* ReadyConnection(Display* dpy) {
  xcb_connection_t* c = Connection(dpy);
  if (!c || xcb_connection_has_error(c) || !LateAnswerCame(dpy, c) || !ConnectionWritable(dpy)) return nullptr;
  return c;
}

PropertyReply GetProperty(Display* dpy, Window window, Atom name, Atom type, std::uint32_t longLength) {
  xcb_connection_t* c = ReadyConnection(dpy);
  if (!c) return nullptr;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(c, 0, static_cast<xcb_window_t>(window), static_cast<xcb_atom_t>(name),
                       static_cast<xcb_atom_t>(type), 0, longLength);
  if (xcb_flush(c) <= 0) return nullptr;
  return PropertyReply(static_cast<xcb_get_property_reply_t*>(Await(dpy, c, cookie.sequence, kRoundTripLimit)));
}

// The number of items the reply holds, or nothing when it claims more than it
// carries or is not of the type and format asked for.
std::optional<std::size_t> Items(const xcb_get_property_reply_t& reply, Atom type, std::uint8_t format) {
  if (reply.type != static_cast<xcb_atom_t>(type) || reply.format != format) return std::nullopt;
  const std::uint64_t claimed = static_cast<std::uint64_t>(reply.value_len) * (format / 8);
  const std::uint64_t carried = static_cast<std::uint64_t>(reply.length) * 4;
  if (claimed > carried) return std::nullopt;
  return static_cast<std::size_t>(reply.value_len);
}

}  // namespace

std::optional<std::vector<long>> ReadCardinals(Display* dpy, Window window, Atom name, Atom type,
                                               std::size_t minItems) {
  const PropertyReply reply = GetProperty(dpy, window, name, type, static_cast<std::uint32_t>(kMaxCardinals));
  if (!reply) return std::nullopt;
  const std::optional<std::size_t> count = Items(*reply, type, 32);
  if (!count || *count < minItems) return std::nullopt;
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<long>(items, items + *count);
}

std::optional<std::string> ReadBytes(Display* dpy, Window window, Atom name, Atom type) {
  const PropertyReply reply = GetProperty(dpy, window, name, type, static_cast<std::uint32_t>(kMaxBytes / 4));
  if (!reply) return std::nullopt;
  const std::optional<std::size_t> count = Items(*reply, type, 8);
  if (!count || reply->bytes_after != 0) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), *count);
}

std::optional<Window> ReadSelectionOwner(Display* dpy, Atom selection) {
  xcb_connection_t* c = ReadyConnection(dpy);
  if (!c) return std::nullopt;
  const xcb_get_selection_owner_cookie_t cookie = xcb_get_selection_owner(c, static_cast<xcb_atom_t>(selection));
  if (xcb_flush(c) <= 0) return std::nullopt;
  std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> reply(
      static_cast<xcb_get_selection_owner_reply_t*>(Await(dpy, c, cookie.sequence, kRoundTripLimit)));
  if (!reply) return std::nullopt;
  return static_cast<Window>(reply->owner);
}

bool ServerStalled(Display* dpy) {
  xcb_connection_t* c = Connection(dpy);
  return c && !LateAnswerCame(dpy, c);
}

bool ServerAnswers(Display* dpy, std::chrono::milliseconds limit) {
  xcb_connection_t* c = ReadyConnection(dpy);
  if (!c) return false;
  const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
  if (xcb_flush(c) <= 0) return false;
  void* reply = Await(dpy, c, cookie.sequence, limit);
  std::free(reply);
  return reply != nullptr;
}

bool ConnectionWritable(Display* dpy) {
  xcb_connection_t* c = Connection(dpy);
  if (!c || xcb_connection_has_error(c)) return false;
  pollfd p = {xcb_get_file_descriptor(c), POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

void ForgetRoundTrips(Display* dpy) {
  auto it = lateAnswers.find(dpy);
  if (it == lateAnswers.end()) return;
  if (xcb_connection_t* c = Connection(dpy)) xcb_discard_reply(c, it->second);
  lateAnswers.erase(it);
}

}  // namespace kalorvik::pm::x11
