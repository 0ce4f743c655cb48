// Reading window properties as untrusted input, with a time limit: a round
// trip through Xlib cannot be interrupted, so these go through the XCB
// connection behind the Display and wait for the answer in poll.
//
// Once a read has gone unanswered past its limit, the server counts as
// stalled until that answer arrives: later reads give nothing at once, so a
// server that stopped costs one limit, not one per read.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kalorvik::pm::x11 {

// How long one round trip may take.
constexpr std::chrono::milliseconds kRoundTripLimit{2000};

// A property's 32-bit items, or nothing when it is missing, of another type or format,
// shorter than minItems, or when the server does not answer within the round-trip limit.
// At most kMaxCardinals items are read; a longer property gives its first ones.
constexpr std::size_t kMaxCardinals = 65536;
std::optional<std::vector<long>> ReadCardinals(Display* dpy, Window window, Atom name, Atom type,
                                               std::size_t minItems = 1);

// An 8-bit property's bytes (e.g. RESOURCE_MANAGER, STRING or UTF8_STRING), same rules.
// A property longer than kMaxBytes gives nothing.
constexpr std::size_t kMaxBytes = 1 << 20;
std::optional<std::string> ReadBytes(Display* dpy, Window window, Atom name, Atom type);

// The window owning `selection` (None when nobody owns it), or nothing when
// the server does not answer within the round-trip limit.
std::optional<Window> ReadSelectionOwner(Display* dpy, Atom selection);

// True while a round trip went unanswered past its limit and its answer has
// still not come; looks for it without waiting.
bool ServerStalled(Display* dpy);

// One round trip with nothing to say, waiting at most `limit`: true when the
// server answered.
bool ServerAnswers(Display* dpy, std::chrono::milliseconds limit = kRoundTripLimit);

// True when the connection can take a request now without the write
// waiting (the socket has room); no request is made.
bool ConnectionWritable(Display* dpy);

// Forgets what was kept for `dpy`; before it is closed.
void ForgetRoundTrips(Display* dpy);

}  // namespace kalorvik::pm::x11
