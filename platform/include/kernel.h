// The kernel services the program calls: thread and process information
// blocks, and sleeping.
#pragma once

#include "base_types.h"

struct TIB2 {
  ULONG tib2_ultid;  // thread identifier
  ULONG tib2_ulpri;  // priority
  ULONG tib2_version;
  USHORT tib2_usMCCount;
  USHORT tib2_fMCForceFlag;
};
using PTIB2 = TIB2*;

struct TIB {
  PVOID tib_pexchain;
  PVOID tib_pstack;
  PVOID tib_pstacklimit;
  PTIB2 tib_ptib2;
  ULONG tib_version;
  ULONG tib_ordinal;  // the thread's slot number
};
using PTIB = TIB*;

struct PIB {
  ULONG pib_ulpid;
  ULONG pib_ulppid;
  ULONG pib_hmte;
  PSZ pib_pchcmd;
  PSZ pib_pchenv;
  ULONG pib_flstatus;
  ULONG pib_ultype;
};
using PPIB = PIB*;

APIRET DosGetInfoBlocks(PTIB* pptib, PPIB* pppib);
APIRET DosSleep(ULONG msec);
