// The shell's shared record: the handles that main obtains, the window
// procedure's drawing, timer and refresh fields, and the thread slot that
// tells the window's thread apart from any other.
#pragma once

#include "window_geometry.h"
#include "window_services.h"

struct ShellStateRecord {
  ULONG mainThreadSlot = 0;
  ULONG mainThreadId = 0;
  HAB hab = NULLHANDLE;
  HWND hwndFrame = NULLHANDLE;
  HWND hwndClient = NULLHANDLE;
  char postedText[512] = {};

  HDC hdcClient = NULLHANDLE;
  HPS hpsClient = NULLHANDLE;
  ULONG timerId = 0;
  LONG timerInterval = 1000;
  bool firstTick = true;
  LONG placeX = kWindowX;
  LONG placeY = kWindowY;
  LONG placeWidth = kWindowWidth;
  LONG placeHeight = kWindowHeight;
  LONG lastWidth = -1;
  LONG lastHeight = -1;
  bool attention = false;        // the frame asks for attention at the cooling trip
  bool escalated = false;        // and the critical trip is reached above the passive one
  bool attentionUnseen = false;  // the frame could not show it: standard error says it
};

extern ShellStateRecord ShellState;
