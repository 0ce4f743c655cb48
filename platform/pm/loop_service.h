// Work beside the display's that the message loop does on every turn,
// without waiting, with the descriptor it also watches for it. The session
// bus of the desktop notification is one; the loop knows no more of it.
#pragma once

namespace kalorvik::pm {

class LoopService {
 public:
  virtual ~LoopService() = default;
  // The descriptor and the poll events it waits for; -1 for none.
  virtual int Fd() const = 0;
  virtual short Events() const = 0;
  // Must not wait.
  virtual void Run() = 0;
  // The program is ending: the last work, which may wait a short while of
  // its own (never more than a fifth of a second).
  virtual void Finish() = 0;
};

// The one service beside the display, or null for none. Only the queue's
// thread calls it; it outlives a reset of the window services.
void SetLoopService(LoopService* service);

// The service's Finish, if there is one.
void FinishLoopService();

}  // namespace kalorvik::pm
