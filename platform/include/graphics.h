// The graphics services the program calls: presentation spaces, the RGB
// colour table, memory device contexts, bitmaps and bit-block transfer.
#pragma once

#include "window_services.h"

// GpiCreatePS options.
constexpr ULONG PU_PELS = 0x0008;
constexpr ULONG GPIT_MICRO = 0x1000;
constexpr ULONG GPIA_ASSOC = 0x4000;

// GpiCreateLogColorTable formats.
constexpr LONG LCOLF_DEFAULT = 0;
constexpr LONG LCOLF_RGB = 3;

// DevOpenDC types.
constexpr LONG OD_MEMORY = 8;

// GpiCreateBitmap options.
constexpr ULONG CBM_INIT = 0x0004;

// GpiBitBlt raster operations and options.
constexpr LONG ROP_SRCCOPY = 0x00CC;
constexpr ULONG BBO_IGNORE = 2;

constexpr LONG GPI_ERROR = 0;
constexpr LONG GPI_OK = 1;
constexpr LONG GPI_ALTERROR = -1;

// GpiSetBitmap's failure result.
constexpr HBITMAP HBM_ERROR = 0xFFFFFFFFu;

// Bitmap header values.
constexpr ULONG BCA_UNCOMP = 0;
constexpr USHORT BRU_METRIC = 0;
constexpr USHORT BRA_BOTTOMUP = 0;
constexpr USHORT BRH_NOTHALFTONED = 0;
constexpr ULONG BCE_RGB = 0;

struct DEVOPENSTRUC {
  PSZ pszLogAddress;
  PSZ pszDriverName;
  PVOID pdriv;
  PSZ pszDataType;
  PSZ pszComment;
  PSZ pszQueueProcName;
  PSZ pszQueueProcParams;
  PSZ pszSpoolerParams;
  PSZ pszNetworkParams;
};
using PDEVOPENDATA = DEVOPENSTRUC*;

// The 64-byte bitmap header, fields in the platform's order.
struct BITMAPINFOHEADER2 {
  ULONG cbFix;
  ULONG cx;
  ULONG cy;
  USHORT cPlanes;
  USHORT cBitCount;
  ULONG ulCompression;
  ULONG cbImage;
  ULONG cxResolution;
  ULONG cyResolution;
  ULONG cclrUsed;
  ULONG cclrImportant;
  USHORT usUnits;
  USHORT usReserved;
  USHORT usRecording;
  USHORT usRendering;
  ULONG cSize1;
  ULONG cSize2;
  ULONG ulColorEncoding;
  ULONG ulIdentifier;
};
static_assert(sizeof(BITMAPINFOHEADER2) == 64);
using PBITMAPINFOHEADER2 = BITMAPINFOHEADER2*;

struct RGB2 {
  BYTE bBlue;
  BYTE bGreen;
  BYTE bRed;
  BYTE fcOptions;
};

// The header followed by the colour table (unused for 24-bit data).
struct BITMAPINFO2 : BITMAPINFOHEADER2 {
  RGB2 argbColor[1];
};
static_assert(sizeof(BITMAPINFO2) == 68);
using PBITMAPINFO2 = BITMAPINFO2*;

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, PLONG alTable);
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, PDEVOPENDATA pdopData, HDC hdcComp);
HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData,
                        PBITMAPINFO2 pbmiInfoTable);
BOOL GpiDeleteBitmap(HBITMAP hbm);
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, PBITMAPINFO2 pbmiInfoTable);
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, PPOINTL aptlPoints, LONG lRop, ULONG flOptions);
