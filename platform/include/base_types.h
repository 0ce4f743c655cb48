// Base types of the platform API: fixed-width words, handles and the
// message parameters that window procedures receive.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using USHORT = std::uint16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::uint32_t;
using APIRET = std::uint32_t;

using PBYTE = BYTE*;
using PULONG = ULONG*;
using PLONG = LONG*;
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque 32-bit words; 0 is "no handle".
using LHANDLE = ULONG;
constexpr LHANDLE NULLHANDLE = 0;

using HAB = LHANDLE;      // anchor block: a thread's connection to the window services
using HMQ = LHANDLE;      // message queue
using HWND = LHANDLE;     // window
using HDC = LHANDLE;      // device context
using HPS = LHANDLE;      // presentation space
using HBITMAP = LHANDLE;  // bitmap
using HMODULE = LHANDLE;  // resource module
using PHWND = HWND*;

// Message parameters and results are pointer-sized, so a pointer fits.
using MPARAM = void*;
using MRESULT = void*;
