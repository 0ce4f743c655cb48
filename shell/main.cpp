// The program's entry point: answer any argument; without one, connect to
// the window services, create the hidden frame with its client, run the
// message loop until the window is closed, and disconnect again.
#include "client_window.h"
#include "command_line.h"
#include "shell_state.h"
#include "thread_info.h"

int main(int argc, char** argv) {
  if (argc > 1) return AnswerCommandLine(argc, argv);
  ShellState.mainThreadSlot = QueryThreadInfo(&ShellState.mainThreadId);

  ShellState.hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(ShellState.hab, 0);
  WinRegisterClass(ShellState.hab, "WindowClass", ClientWndProc, 0, 0);

  ULONG createFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SHELLPOSITION | FCF_TASKLIST;  // 0x0C03
  ShellState.hwndFrame =
      WinCreateStdWindow(HWND_DESKTOP, 0, &createFlags, "WindowClass", "58", 0, NULLHANDLE, 0, &ShellState.hwndClient);
  if (ShellState.hwndFrame != NULLHANDLE) {
    QMSG qmsg = {};
    while (WinGetMsg(ShellState.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(ShellState.hab, &qmsg);
    WinDestroyWindow(ShellState.hwndFrame);
  }

  WinDestroyMsgQueue(hmq);
  WinTerminate(ShellState.hab);
  return 0;
}
