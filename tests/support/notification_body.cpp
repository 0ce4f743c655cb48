// What a notification's body says of its time, for the tests' checks.
#include <ctime>

#include "notification_server.h"

namespace kalorvik::testing {

std::string LocalHourMinute() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "";
  // A null from localtime leaves the text empty.
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M", local);
  return text;
}

::testing::AssertionResult SaidAt(const std::string& body, const std::string& text, const std::string& before,
                                  const std::string& after) {
  const std::string head = text + " at ";
  // The 5 is the length of HH:MM, so the indexes 0 to 4 used below all exist in `at`.
  if (body.size() != head.size() + 5 || body.compare(0, head.size(), head) != 0)
    return ::testing::AssertionFailure() << "\"" << body << "\" is not \"" << head << "HH:MM\"";
  const std::string at = body.substr(head.size());
  const auto digit = [&](std::size_t i) { return at[i] >= '0' && at[i] <= '9'; };
  if (!(digit(0) && digit(1) && at[2] == ':' && digit(3) && digit(4)))
    return ::testing::AssertionFailure() << "\"" << at << "\" is not a time of day";
  // Around midnight `after` comes before `before`.
  const bool within = before <= after ? before <= at && at <= after : before <= at || at <= after;
  // Zero-padded times compare as text in the order of the clock. From 23:59 to 00:01, `before` is
  // the greater, so either half is enough: 00:00 passes by being at most 00:01, while 12:00 fails
  // both.
  if (!within) return ::testing::AssertionFailure() << at << " is not from " << before << " to " << after;
  return ::testing::AssertionSuccess();
}

}  // namespace kalorvik::testing
