/*
 * Checks the pixel buffer and the offscreen bitmap, device context and presentation space that
 * carry it to the window. Some tests call SizeImageBuffer directly; the others let ticks do it and
 * look at ImageBuffer, OffscreenBitmap and the platform's list of bitmaps afterwards. Refused
 * platform calls are switched on and off between ticks to show that the next tick tries again.
 * Sizes that cannot be held end the process, so they run in a child whose exit status and standard
 * error are matched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "error_report.h"
#include "image_layout.h"
#include "pixel_check.h"
#include "program_fixture.h"
#include "window_geometry.h"

namespace kalorvik::testing {
namespace {

using ImageBufferTest = ProgramTest;

// The width is rounded up to a multiple of 32 and one row is added to the height; the allocation
// has two further rows and 4 bytes, at 3 bytes a pixel. For 33 x 10 that is 64 pixels and 11 rows,
// (11 + 2) * 64 * 3 + 4 = 2500 bytes.
TEST_F(ImageBufferTest, RowsAreWholeBlocksOf32PixelsWithSpareRowsBehind) {
  struct Case {
    LONG width, height;
    LONG rowPixels, rows, bytes;
  } cases[] = {
      {1, 1, 32, 2, 388},     {32, 1, 32, 2, 388},       {33, 10, 64, 11, 2500},
      {64, 10, 64, 11, 2500}, {51, 100, 64, 101, 19780}, {65, 3, 96, 4, 1732},
  };
  // No window is created in this test, so the anchor block is set up by hand.
  ShellState.hab = WinInitialize(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    SizeImageBuffer(0, 0, c.width, c.height);
    EXPECT_EQ(ImageBuffer.rowPixels, c.rowPixels);
    EXPECT_EQ(ImageBuffer.rows, c.rows);
    EXPECT_EQ(ImageBuffer.allocatedBytes, c.bytes);
    EXPECT_EQ(OffscreenBitmap.infoHeader.cx, static_cast<ULONG>(c.rowPixels));
    EXPECT_EQ(OffscreenBitmap.infoHeader.cy, static_cast<ULONG>(c.rows));
    EXPECT_EQ(OffscreenBitmap.bitmapInfo->cx, static_cast<ULONG>(c.rowPixels));
    EXPECT_EQ(OffscreenBitmap.bitmapInfo->cy, static_cast<ULONG>(c.rows));
    // The whole allocation is there to be written (ASan checks the bounds).
    ImageBuffer.pixels[c.bytes - 1] = 1;
  }
}

TEST_F(ImageBufferTest, TheOffscreenObjectsAreMadeOnceAndTheBitmapOnlyOnASizeChange) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  RunTicks(1);
  const HPS hpsMemory = OffscreenBitmap.hpsMemory;
  EXPECT_TRUE(kalorvik::pmtest::PresentationSpace(hpsMemory).memory);
  EXPECT_EQ(kalorvik::pmtest::PresentationSpace(hpsMemory).options, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  // Between ticks no bitmap stays selected: GpiDeleteBitmap refuses one that is still selected
  // into a presentation space, and the old bitmap must go at the next size change.
  EXPECT_EQ(kalorvik::pmtest::PresentationSpace(hpsMemory).selected, NULLHANDLE);

  // Narrower within the same block of 32: same allocation, new bitmap.
  unsigned char* const pixels = ImageBuffer.pixels;
  ResizeClient(40, 100);
  RunTicks(1);
  // The allocation follows the rounded row length, which is still 64, while the bitmap follows the
  // exact size and is replaced.
  EXPECT_EQ(ImageBuffer.allocatedBytes, 19780);
  EXPECT_EQ(ImageBuffer.pixels, pixels);
  std::vector<kalorvik::pmtest::BitmapInfo> bitmaps = kalorvik::pmtest::Bitmaps();
  ASSERT_EQ(bitmaps.size(), 2u);
  EXPECT_TRUE(bitmaps[0].deleted);
  EXPECT_FALSE(bitmaps[1].deleted);
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), 1u);

  // Smaller: the memory shrinks with it.
  ResizeClient(20, 30);
  RunTicks(1);
  // Height 30 gives 31 rows and the row length falls to 32: 33 * 96 + 4 = 3172 bytes.
  EXPECT_EQ(ImageBuffer.allocatedBytes, (31 + 2) * 32 * 3 + 4);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps().size(), 3u);
  EXPECT_EQ(OffscreenBitmap.hpsMemory, hpsMemory);
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), 1u);
}

TEST_F(ImageBufferTest, TheWindowShowsThePictureFromItsLowerLeftCorner) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  RunTicks(1);
  // Row 0 of the buffer is the window's bottom row; bytes are blue, green, red.
  PixelCheck check(kWindowWidth, kWindowHeight,
                   [](int x, int y) { return kalorvik::pmtest::ClientPixel(ShellState.hwndClient, x, y); });
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x) {
      // The step from row to row is rowPixels, not the window's width: with rows of 64 pixels, x 3
      // in row 2 starts at byte 3 * (2 * 64 + 3) = 393.
      const unsigned char* p = ImageBuffer.pixels + kImagePixelBytes * (y * ImageBuffer.rowPixels + x);
      ASSERT_TRUE(check.Is(x, y, static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0])));
    }
}

TEST_F(ImageBufferTest, ARefusedBitmapIsAskedForAgainAtTheNextTick) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  kalorvik::pmtest::FailCreateBitmap(true);
  RunTicks(2);
  // The handle has to stay null after a refusal. The size does not change between these ticks, so
  // a size change cannot be what brings the bitmap about later.
  EXPECT_EQ(OffscreenBitmap.hbmImage, NULLHANDLE);
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), 0u);
  kalorvik::pmtest::FailCreateBitmap(false);
  RunTicks(1);
  EXPECT_NE(OffscreenBitmap.hbmImage, NULLHANDLE);
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), 1u);
  // A pixel other than white shows that the late bitmap is also drawn, not merely created.
  EXPECT_NE(kalorvik::pmtest::ClientPixel(ShellState.hwndClient, 16, 30), 0xFFFFFFu);
}

TEST_F(ImageBufferTest, ARefusedMemoryContextIsAskedForAgainWithoutPilingUp) {
  AddZone(39.5, 32, 30, 35);
  CreateWindow();
  kalorvik::pmtest::FailDevOpenDC(true);
  RunTicks(2);
  EXPECT_EQ(OffscreenBitmap.hdcMemory, NULLHANDLE);
  EXPECT_EQ(OffscreenBitmap.hpsMemory, NULLHANDLE);
  // Remembered while the context is still refused: the header block must outlive the failed
  // attempts and be used again, not allocated anew at each.
  BITMAPINFO2* const info = OffscreenBitmap.bitmapInfo;
  kalorvik::pmtest::FailDevOpenDC(false);
  RunTicks(1);
  EXPECT_NE(OffscreenBitmap.hpsMemory, NULLHANDLE);
  EXPECT_EQ(OffscreenBitmap.bitmapInfo, info);
  const HPS hpsMemory = OffscreenBitmap.hpsMemory;
  RunTicks(2);
  EXPECT_EQ(OffscreenBitmap.hpsMemory, hpsMemory);
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), 1u);
}

// "Критическая ошибка: нет памяти" in code page 866.
const char kBoxText[] =
    "\x8a\xe0\xa8\xe2\xa8\xe7\xa5\xe1\xaa\xa0\xef \xae\xe8\xa8\xa1\xaa\xa0: \xad\xa5\xe2 \xaf\xa0\xac\xef\xe2\xa8";

// Runs in a death-test child: what the platform saw goes to standard error
// as the process ends, where the parent can match it.
void ReportBoxesAndSleepsAtExit() {
  // Handlers of atexit run on exit() but not on _Exit(), so the report appears only if the program
  // ends the process itself.
  std::atexit([] {
    // Alarms and boxes are listed apart; their sequence numbers show which came first.
    for (const kalorvik::pmtest::AlarmCall& a : kalorvik::pmtest::Alarms())
      std::fprintf(stderr, "alarm %u type %u\n", a.sequence, static_cast<unsigned>(a.type));
    for (const kalorvik::pmtest::MessageBoxCall& box : kalorvik::pmtest::MessageBoxes())
      std::fprintf(stderr, "box %u parent %u owner %u [%s] %s id %u style %#x\n", box.sequence,
                   static_cast<unsigned>(box.parent), static_cast<unsigned>(box.owner), box.caption.c_str(),
                   box.text == kBoxText ? "out-of-memory text" : box.text.c_str(), static_cast<unsigned>(box.id),
                   static_cast<unsigned>(box.style));
    std::fprintf(stderr, "slept %llu\n", static_cast<unsigned long long>(kalorvik::pmtest::SleptMilliseconds()));
  });
}

// In the last case the picture alone is too large: 21846 rows of 32768 * 3 bytes are 2147549184,
// which is 65536 more than 2 GiB.
TEST_F(ImageBufferTest, ASizeBeyondWhatCanBeHeldEndsWithTheBoxAPauseAndStatus1) {
  struct Case {
    LONG width, height;
  } cases[] = {
      {100000, 100000},  // 3e10 bytes: overflows 32-bit arithmetic
      {2147483647, 2},   // the row length itself overflows
      {32, 2147483647},  // so does the row count
      {32768, 21846},    // just past 2 GiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    // The child first gets a buffer of ordinary size, so the failure strikes with one already
    // held. If the oversized call returned, status 7 would fail the match. The expected output is
    // a regular expression, hence the escaped brackets, and has to match as one run: alarm, then
    // box, then a total sleep of 4000 ms, with no further alarm or box between them.
    EXPECT_EXIT(
        {
          ReportBoxesAndSleepsAtExit();
          ShellState.mainThreadSlot = QueryThreadInfo(&ShellState.mainThreadId);
          ShellState.hab = WinInitialize(0);
          SizeImageBuffer(0, 0, 51, 100);
          SizeImageBuffer(0, 0, c.width, c.height);
          std::fprintf(stderr, "returned\n");
          std::_Exit(7);
        },
        ::testing::ExitedWithCode(1),
        "alarm 1 type 2\nbox 2 parent 1 owner 1 \\[Kalorvik\\] out-of-memory text id 256 style 0x1040\nslept 4000\n");
  }
}

}  // namespace
}  // namespace kalorvik::testing
