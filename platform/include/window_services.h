// The window services the program calls: anchor block, message queue and
// loop, window classes, standard frame windows, timers, window geometry and
// text, window device contexts, the alarm and the message box.
#pragma once

#include "base_types.h"

struct POINTL {
  LONG x;
  LONG y;
};
struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};
struct SIZEL {
  LONG cx;
  LONG cy;
};
using PPOINTL = POINTL*;
using PRECTL = RECTL*;
using PSIZEL = SIZEL*;

struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
  ULONG reserved;
};
using PQMSG = QMSG*;

using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

// A window's proposed position: WM_ADJUSTWINDOWPOS carries a pointer to one
// in its first parameter. x and y are the lower-left corner in the parent's
// coordinates (origin lower left).
struct SWP {
  ULONG fl;  // SWP_ flags of the change
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
  ULONG ulReserved1;
  ULONG ulReserved2;
};
using PSWP = SWP*;

// Special window handles.
constexpr HWND HWND_DESKTOP = 1;
constexpr HWND HWND_TOP = 3;

// Messages.
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0008;
constexpr ULONG WM_TIMER = 0x0024;
constexpr ULONG WM_CLOSE = 0x0029;
constexpr ULONG WM_QUIT = 0x002A;
constexpr ULONG WM_ERASEBACKGROUND = 0x004F;
constexpr ULONG WM_MSGBOXDISMISS = 0x010F;

// Window styles.
constexpr ULONG WS_VISIBLE = 0x80000000u;

// Frame creation flags.
constexpr ULONG FCF_TITLEBAR = 0x00000001;
constexpr ULONG FCF_SYSMENU = 0x00000002;
constexpr ULONG FCF_SHELLPOSITION = 0x00000400;
constexpr ULONG FCF_TASKLIST = 0x00000800;

// WinSetWindowPos flags.
constexpr ULONG SWP_SIZE = 0x0001;
constexpr ULONG SWP_MOVE = 0x0002;
constexpr ULONG SWP_ZORDER = 0x0004;
constexpr ULONG SWP_SHOW = 0x0008;
constexpr ULONG SWP_HIDE = 0x0010;
constexpr ULONG SWP_ACTIVATE = 0x0080;

// WinAlarm kinds.
constexpr ULONG WA_ERROR = 2;

// WinMessageBox styles and results.
constexpr ULONG MB_OK = 0x0000;
constexpr ULONG MB_ICONHAND = 0x0040;
constexpr ULONG MB_SYSTEMMODAL = 0x1000;
constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_ERROR = 0xFFFF;

// Builds a message parameter from a pointer or an integer.
inline MPARAM MPFROMP(const void* p) {
  return const_cast<void*>(p);
}
inline void* PVOIDFROMMP(MPARAM mp) {
  return mp;
}
inline ULONG LONGFROMMP(MPARAM mp) {
  return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp));
}
inline MPARAM MPFROMLONG(ULONG l) {
  return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l));
}
inline ULONG LONGFROMMR(MRESULT mr) {
  return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mr));
}
inline MRESULT MRFROMLONG(ULONG l) {
  return reinterpret_cast<MRESULT>(static_cast<std::uintptr_t>(l));
}

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flStyleClient, HMODULE hmod, ULONG idResources, PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);

HDC WinOpenWindowDC(HWND hwnd);

BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);
// Makes the frame ask for the user's attention (fFlash TRUE) until called
// again with FALSE. FALSE when there is no screen to show it on (headless, or
// the display was lost), so the caller can say it another way.
BOOL WinFlashWindow(HWND hwndFrame, BOOL fFlash);
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
