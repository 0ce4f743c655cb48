// Which thread is asking, from the kernel's thread information block.
#include "thread_info.h"

#include <cstdio>

#include "kernel.h"

ULONG QueryThreadInfo(ULONG* threadId) {
  PTIB tib = nullptr;
  PPIB pib = nullptr;
  APIRET rc = DosGetInfoBlocks(&tib, &pib);
  if (rc != 0 || tib == nullptr) {
    std::printf("DosGetInfoBlocks error : rc = %u\n", static_cast<unsigned>(rc));
    return 1;
  }
  if (tib->tib_ptib2 != nullptr) *threadId = tib->tib_ptib2->tib2_ultid;
  return tib->tib_ordinal;
}
