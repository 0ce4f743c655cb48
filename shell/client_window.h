// The client window's procedure and the refresh cycle that each timer tick
// runs: read the zones, adapt the timer, log and draw, set the title, copy
// the picture into the window.
#pragma once

#include "window_services.h"

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// One refresh of the client window. *nextInterval holds the timer interval
// on entry and receives the one the sampling period asks for. -1 when the
// client area is empty and nothing was done, 0 otherwise.
int RefreshDisplay(HWND hwnd, HPS hps, LONG* nextInterval);

// The timer interval in milliseconds for a sampling period in seconds:
// truncated, held within 10 to 30000; currentInterval when the period gives
// none (zero, negative, NaN).
LONG TimerIntervalForPeriod(double period, LONG currentInterval);
