// DosGetInfoBlocks: per-thread blocks with a stable slot number and thread
// identifier. The thread that started the process is thread 1; others are
// numbered in the order they first ask.
#include <atomic>
#include <unistd.h>
#include <sys/syscall.h>

#include "dos_observer.h"
#include "kernel.h"

namespace {

// Slots are numbered apart from thread identifiers so that neither is
// mistaken for the other.
constexpr ULONG kFirstSlot = 0x10;

std::atomic<ULONG> nextThreadId{2};
std::atomic<kalorvik::dos::Observer*> observer{nullptr};

struct ThreadBlocks {
  TIB2 tib2{};
  TIB tib{};
  ThreadBlocks() {
    const bool mainThread = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
    tib2.tib2_ultid = mainThread ? 1 : nextThreadId.fetch_add(1);
    tib2.tib2_ulpri = 0x0200;  // regular class, level 0
    tib.tib_ptib2 = &tib2;
    tib.tib_ordinal = kFirstSlot + tib2.tib2_ultid - 1;
  }
};

PIB& ProcessBlock() {
  static PIB pib = [] {
    PIB p{};
    p.pib_ulpid = static_cast<ULONG>(getpid());
    p.pib_ulppid = static_cast<ULONG>(getppid());
    return p;
  }();
  return pib;
}

}  // namespace

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  if (kalorvik::dos::Observer* o = observer.load(std::memory_order_acquire))
    if (const APIRET rc = o->InfoBlocksCalled(); rc != 0) return rc;
  thread_local ThreadBlocks blocks;
  if (pptib) *pptib = &blocks.tib;
  if (pppib) *pppib = &ProcessBlock();
  return 0;
}

void kalorvik::dos::SetObserver(Observer* o) {
  observer.store(o, std::memory_order_release);
}
