// The one clock of the platform layer, and the waits that go by it: the
// monotonic clock, unless another back end (the tests' virtual clock) is
// installed.
#pragma once

#include <poll.h>

#include <cstdint>

namespace kalorvik::clock {

// What the message loop waits for: descriptors (-1 for none), and the
// deadline when there is one.
struct WaitSet {
  pollfd fds[4];  // the close signals, the display, the queue's wake-up, the loop's service
  bool haveDeadline = false;
  std::uint64_t deadline = 0;
  // Sources that keep the loop alive; the queue's wake-up does not count.
  bool AnySource() const { return fds[0].fd >= 0 || fds[1].fd >= 0 || haveDeadline; }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Milliseconds since the clock started.
  virtual std::uint64_t Now() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;
  // Until a descriptor is ready or the deadline comes (revents set); false
  // when nothing can ever come.
  virtual bool Wait(WaitSet& set) = 0;
};

// The monotonic clock, counting from its construction.
class MonotonicClock final : public Backend {
 public:
  MonotonicClock();
  std::uint64_t Now() override;
  void Sleep(std::uint32_t ms) override;
  bool Wait(WaitSet& set) override;

 private:
  std::uint64_t origin_;
};

std::uint64_t Now();
void Sleep(std::uint32_t ms);
bool Wait(WaitSet& set);

// Null puts the monotonic clock back.
void Install(Backend* backend);

}  // namespace kalorvik::clock
