// Which thread is asking: its slot number and identifier from the kernel.
#pragma once

#include "base_types.h"

// The calling thread's slot number; its identifier goes to *threadId. On
// failure prints a diagnostic line, returns 1 and leaves *threadId alone.
ULONG QueryThreadInfo(ULONG* threadId);
