// What the desktop shows changes at most once a minute; the first escalation
// of a spell goes at once.
#include "notification_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kalorvik::notify {
namespace {

struct Change {
  std::uint64_t at;  // ms
  bool escalation;
  bool closing;
  bool allowed;
};

struct Case {
  const char* name;
  std::vector<Change> changes;  // each allowed one is sent
};

TEST(NotificationRate, OneChangeAMinuteAndTheSpellsFirstEscalationAtOnce) {
  // The minute counts from the last change sent: after 1000, 60999 is 59999 ms on and waits, 61000
  // is exactly 60000 on and goes. In the fourth case the escalation at 122000 passes because the
  // minute since 62000 is over, not because it is an escalation.
  const Case cases[] = {
      {"the first change goes at once, even at 0", {{0, false, false, true}}},
      {"another within the minute waits",
       {{1000, false, false, true},
        {2000, false, true, false},
        {60999, false, true, false},
        {61000, false, true, true}}},
      {"an escalation within the minute goes",
       {{1000, false, false, true}, {5000, true, false, true}, {6000, false, false, false}}},
      {"a second escalation in the spell waits",
       {{1000, false, false, true},
        {2000, true, false, true},
        {62000, false, false, true},
        {63000, true, false, false},
        {122000, true, false, true}}},
      {"a close ends the spell: the next one's escalation goes again",
       {{1000, false, false, true},
        {2000, true, false, true},
        {62000, false, true, true},
        {63000, false, false, false},
        {64000, true, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record stands for nothing sent yet, which is how a change at 0 can go.
    RateRecord rate;
    for (const Change& change : c.changes) {
      SCOPED_TRACE(change.at);
      EXPECT_EQ(RateAllows(rate, change.at, change.escalation), change.allowed);
      // A refused change is not recorded, so it neither restarts the minute nor ends the spell,
      // even when closing is set.
      if (change.allowed) RateSent(rate, change.at, change.escalation, change.closing);
    }
  }
}

}  // namespace
}  // namespace kalorvik::notify
