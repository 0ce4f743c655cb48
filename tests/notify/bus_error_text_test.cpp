// A D-Bus error name reaches the user with words saying what failed.
#include <gtest/gtest.h>

#include "bus_error_text.h"

namespace kalorvik::notify {
namespace {

// The table runs with one fixed peer name; the two calls after it change the peer to show which
// sentences carry it.
TEST(BusErrorText, SaysWhatFailedWithTheNameAfterIt) {
  struct Case {
    // May be empty or null: both rows expect the same sentence, with no parentheses after it.
    const char* name;
    // The whole text, compared exactly, so a change of wording in BusErrorText has to be made here
    // too.
    const char* said;
  };
  // Two different names below Spawn share one sentence, while Spawn with nothing after it gets the
  // general refusal, as does a name from outside the bus's own errors.
  const Case cases[] = {
      {"org.freedesktop.DBus.Error.ServiceUnknown",
       "no notification server on the session bus (org.freedesktop.DBus.Error.ServiceUnknown)"},
      {"org.freedesktop.DBus.Error.Spawn.ChildSignaled",
       "the session bus could not start the notification server (org.freedesktop.DBus.Error.Spawn.ChildSignaled)"},
      {"org.freedesktop.DBus.Error.Spawn.ExecFailed",
       "the session bus could not start the notification server (org.freedesktop.DBus.Error.Spawn.ExecFailed)"},
      {"org.freedesktop.DBus.Error.NoReply",
       "no answer from the notification server (org.freedesktop.DBus.Error.NoReply)"},
      {"org.freedesktop.DBus.Error.AccessDenied",
       "the session bus refused the call (org.freedesktop.DBus.Error.AccessDenied)"},
      {"org.freedesktop.DBus.Error.UnknownMethod",
       "the notification server does not know the call (org.freedesktop.DBus.Error.UnknownMethod)"},
      // A name that only begins like one of the bus's is not taken for it.
      {"org.freedesktop.DBus.Error.ServiceUnknownish",
       "the notification server refused the call (org.freedesktop.DBus.Error.ServiceUnknownish)"},
      {"org.freedesktop.DBus.Error.Spawn",
       "the notification server refused the call (org.freedesktop.DBus.Error.Spawn)"},
      {"com.example.Notifications.Error.Busy",
       "the notification server refused the call (com.example.Notifications.Error.Busy)"},
      {"", "the notification server answered with an unnamed error"},
      {nullptr, "the notification server answered with an unnamed error"},
  };
  for (const Case& c : cases) {
    // All rows fail at the same expectation, so the trace tells which name was being tried.
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(BusErrorText(c.name, "notification server"), c.said);
  }
  // The peer is named where the words name one.
  EXPECT_EQ(BusErrorText("org.freedesktop.DBus.Error.UnknownMethod", "status notifier watcher"),
            "the status notifier watcher does not know the call (org.freedesktop.DBus.Error.UnknownMethod)");
  // This sentence blames the bus, not the peer, so another peer must leave it the same as in the
  // table's AccessDenied row.
  EXPECT_EQ(BusErrorText("org.freedesktop.DBus.Error.AccessDenied", "status notifier watcher"),
            "the session bus refused the call (org.freedesktop.DBus.Error.AccessDenied)");
}

}  // namespace
}  // namespace kalorvik::notify
