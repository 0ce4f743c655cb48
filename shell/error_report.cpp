// Putting an error text in front of the user: the error beep and a
// system-modal box on the main thread, a posted message from any other.
#include "error_report.h"

#include <cstring>

#include "shell_state.h"
#include "thread_info.h"

namespace {
constexpr ULONG kMessageBoxId = 256;
}

int ShowErrorBox(const char* text) {
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Kalorvik", kMessageBoxId, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
  return 0;
}

int ReportError(const char* text) {
  ULONG threadId = 0;
  ULONG slot = QueryThreadInfo(&threadId);
  if (slot == ShellState.mainThreadSlot) return ShowErrorBox(text);

  // Another thread may not open a box on the window's queue: the text goes to
  // the client window, cut to what the record holds.
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > sizeof ShellState.postedText - 1) length = sizeof ShellState.postedText - 1;
  if (length > 0) std::memcpy(ShellState.postedText, text, length);
  ShellState.postedText[length] = '\0';
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  WinPostMsg(ShellState.hwndClient, WM_MSGBOXDISMISS, MPFROMP(ShellState.postedText), nullptr);
  return 0;
}
