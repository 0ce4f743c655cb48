/*
 * Takes 24-bit bitmaps from memory to a window and reads single pels back to see where they
 * landed. An Image holds pixel bytes and the header describing them, GpiCreateBitmap makes a
 * bitmap of these, and Blit copies it from the fixture's memory presentation space to the
 * window's. A bitmap must be selected into the memory space before its rows are set or blitted,
 * and deselected before it can be deleted. Other tests give the same calls bad handles, sizes and
 * points, or switch on refusals, and expect error values.
 */
#include <cstring>

#include "image_layout.h"
#include "pm_fixture.h"

namespace {

// The program's image layout: 24-bit rows bottom-up, row length rounded up
// to 32 pels, one row more than the picture, spare rows behind.
struct Image {
  LONG rowPixels, rows;
  std::vector<BYTE> pixels;
  BITMAPINFOHEADER2 header{};
  std::vector<BYTE> info = std::vector<BYTE>(84, 0);

  // For 51 x 100 this gives rows of 64 pels and 101 rows, so the buffer has room for 103 rows and
  // 4 bytes more. info takes a copy of the header, so a later change to one does not reach the
  // other.
  Image(LONG w, LONG h) : rowPixels(static_cast<LONG>(ImageRowPixels(w))), rows(h + 1) {
    pixels.assign(static_cast<std::size_t>((rows + 2) * rowPixels * kImagePixelBytes + 4), 0);
    header = BITMAPINFOHEADER2{
        64, static_cast<ULONG>(rowPixels), static_cast<ULONG>(rows), 1, 24, 0, 0, 70, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(info.data(), &header, sizeof header);
  }
  void Set(LONG x, LONG y, ULONG rgb) {
    // Row 0 is the bottom one and the stride is the rounded row length, not the picture's width.
    // Nothing checks the range: x must stay below rowPixels, or the pel lands in the next row up.
    BYTE* p = &pixels[static_cast<std::size_t>(kImagePixelBytes * (y * rowPixels + x))];
    // Blue comes first in memory: 0x112233 is stored as 33 22 11.
    p[0] = rgb & 0xFF;
    p[1] = (rgb >> 8) & 0xFF;
    p[2] = (rgb >> 16) & 0xFF;
  }
  PBITMAPINFO2 Info() { return reinterpret_cast<PBITMAPINFO2>(info.data()); }
};

class BitmapBlit : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    frame = CreateFrame(0, &client);
    WinSetWindowPos(frame, HWND_TOP, 10, 20, 50, 100, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    SIZEL none{0, 0};
    hps = GpiCreatePS(hab, WinOpenWindowDC(client), &none, PU_PELS | GPIA_ASSOC);
    DEVOPENSTRUC dop{
        const_cast<PSZ>("Display"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The device context has to exist before the next call, which ties the memory presentation
    // space to it through GPIA_ASSOC.
    hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 4, &dop, NULLHANDLE);
    hpsMemory = GpiCreatePS(hab, hdcMemory, &none, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  }

  // Copies without scaling: two points give the target's corners and the third the source's
  // bottom-left, so pel (0, 0) of the bitmap lands at the rectangle's lower left. The result is
  // kept while the bitmap is deselected again, which leaves it free to be selected or deleted
  // afterwards.
  LONG Blit(HBITMAP hbm, RECTL rect) {
    GpiSetBitmap(hpsMemory, hbm);
    POINTL pts[3] = {{rect.xLeft, rect.yBottom}, {rect.xRight, rect.yTop}, {0, 0}};
    const LONG rc = GpiBitBlt(hps, hpsMemory, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
    GpiSetBitmap(hpsMemory, NULLHANDLE);
    return rc;
  }

  HWND frame = NULLHANDLE, client = NULLHANDLE;
  HPS hps = NULLHANDLE, hpsMemory = NULLHANDLE;
  HDC hdcMemory = NULLHANDLE;
};

TEST_F(BitmapBlit, PresentationSpacesAreWhatWasAskedFor) {
  ASSERT_NE(hps, NULLHANDLE);
  ASSERT_TRUE(GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr));
  EXPECT_TRUE(kalorvik::pmtest::PresentationSpace(hps).rgb);
  EXPECT_FALSE(kalorvik::pmtest::PresentationSpace(hps).memory);
  EXPECT_TRUE(kalorvik::pmtest::PresentationSpace(hpsMemory).memory);
  // PU_PELS 0x0008, GPIT_MICRO 0x1000 and GPIA_ASSOC 0x4000 add up to 0x5008.
  EXPECT_EQ(kalorvik::pmtest::PresentationSpace(hpsMemory).options, 0x5008u);
}

TEST_F(BitmapBlit, PelsLandWhereTheBottomUpLayoutSaysAndTheHiddenOnesStayHidden) {
  Image img(51, 100);  // a client area of 50 x 100 draws one column more
  for (LONG y = 0; y <= 100; ++y)
    for (LONG x = 0; x < img.rowPixels; ++x) img.Set(x, y, 0x00FF00);  // hidden unless overwritten
  img.Set(0, 0, 0x112233);                                             // bottom-left
  img.Set(49, 99, 0x445566);                                           // top-right of the client area
  img.Set(7, 3, 0xABCDEF);
  // Column 50 (the picture's last) and row 100 (the bitmap's top) never show.
  for (LONG y = 0; y < 100; ++y) img.Set(50, y, 0xFF0000);
  // Red in column 50 and blue in row 100 are markers just past the 50 x 100 client area: a picture
  // shifted by one pel to the left or down would bring them into view.
  for (LONG x = 0; x < 51; ++x) img.Set(x, 100, 0x0000FF);

  HBITMAP hbm = GpiCreateBitmap(hpsMemory, &img.header, CBM_INIT, img.pixels.data(), img.Info());
  ASSERT_NE(hbm, NULLHANDLE);
  GpiSetBitmap(hpsMemory, hbm);
  // Works on whichever bitmap is selected, hence the selection around it, and returns the number
  // of rows set, here 101.
  EXPECT_EQ(GpiSetBitmapBits(hpsMemory, 0, img.rows, img.pixels.data(), img.Info()), img.rows);
  GpiSetBitmap(hpsMemory, NULLHANDLE);
  RECTL rect{};
  WinQueryWindowRect(client, &rect);
  EXPECT_EQ(Blit(hbm, rect), GPI_OK);

  EXPECT_EQ(kalorvik::pmtest::ClientPixel(client, 0, 0), 0x112233u);
  EXPECT_EQ(kalorvik::pmtest::ClientPixel(client, 49, 99), 0x445566u);
  EXPECT_EQ(kalorvik::pmtest::ClientPixel(client, 7, 3), 0xABCDEFu);
  EXPECT_EQ(kalorvik::pmtest::ClientPixel(client, 20, 50), 0x00FF00u);
  // Column 49 is the last visible one, where the red marker would turn up first.
  for (LONG y = 0; y < 100; ++y) ASSERT_NE(kalorvik::pmtest::ClientPixel(client, 49, y), 0xFF0000u) << y;
  for (LONG x = 0; x < 50; ++x) ASSERT_NE(kalorvik::pmtest::ClientPixel(client, x, 99), 0x0000FFu) << x;
  // The top byte is set, so this value cannot be confused with a 24-bit colour.
  EXPECT_EQ(kalorvik::pmtest::ClientPixel(client, 50, 0), 0xFF000000u);  // outside the area
  EXPECT_EQ(kalorvik::pmtest::Presents(client), 1u);
  // The bitmap has the padded width and the extra row, 64 x 101, not the picture's 51 x 100.
  EXPECT_EQ(kalorvik::pmtest::Bitmaps().at(0).cx, 64);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps().at(0).cy, 101);
}

TEST_F(BitmapBlit, SetBitmapBitsReplacesTheSelectedBitmapsRows) {
  Image img(10, 4);
  HBITMAP hbm = GpiCreateBitmap(hpsMemory, &img.header, CBM_INIT, img.pixels.data(), img.Info());
  // The bitmap was made while the pixels were all zero, so the grey pel is left for
  // GpiSetBitmapBits to bring in.
  img.Set(2, 1, 0x808080);
  GpiSetBitmap(hpsMemory, hbm);
  EXPECT_EQ(GpiSetBitmapBits(hpsMemory, 0, img.rows, img.pixels.data(), img.Info()), img.rows);
  EXPECT_EQ(kalorvik::pmtest::BitmapPixel(hbm, 2, 1), 0x808080u);
  // Deselecting returns the handle that was selected until now.
  EXPECT_EQ(GpiSetBitmap(hpsMemory, NULLHANDLE), hbm);
  EXPECT_EQ(kalorvik::pmtest::Bitmaps().at(0).setBitsCalls, 1u);
}

TEST_F(BitmapBlit, BadInputFailsWithoutHarm) {
  Image img(10, 4);
  RECTL rect{0, 0, 50, 100};
  // A blit before any bitmap exists.
  EXPECT_EQ(Blit(NULLHANDLE, rect), GPI_ERROR);
  // HBM_ERROR is distinct from NULLHANDLE, which only says that no bitmap was selected before.
  EXPECT_EQ(GpiSetBitmap(hpsMemory, 0xBADu), HBM_ERROR);
  EXPECT_EQ(GpiSetBitmap(NULLHANDLE, NULLHANDLE), HBM_ERROR);
  EXPECT_FALSE(GpiDeleteBitmap(NULLHANDLE));
  // No bitmap is selected at this point, so there are no rows to set.
  EXPECT_EQ(GpiSetBitmapBits(hpsMemory, 0, 5, img.pixels.data(), img.Info()), GPI_ALTERROR);
  EXPECT_EQ(GpiCreateBitmap(NULLHANDLE, &img.header, CBM_INIT, img.pixels.data(), img.Info()), NULLHANDLE);
  EXPECT_EQ(GpiCreateBitmap(hpsMemory, nullptr, 0, nullptr, nullptr), NULLHANDLE);
  EXPECT_EQ(GpiCreateBitmap(hpsMemory, &img.header, CBM_INIT, nullptr, img.Info()), NULLHANDLE);

  struct Case {
    const char* what;
    ULONG cx, cy;
    USHORT bits;
  } cases[] = {
      {"zero width", 0, 5, 24},     {"zero height", 32, 0, 24}, {"negative", static_cast<ULONG>(-32), 5, 24},
      {"huge", 100000, 100000, 24}, {"not 24-bit", 32, 5, 8},
  };
  // Each bad header is tried in both roles: first as the bitmap's own, then as the description of
  // the data while the bitmap's header is good.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BITMAPINFOHEADER2 h = img.header;
    // The negative width arrives as 4294967264, and the huge case would need 30 GB at three bytes
    // a pel.
    h.cx = c.cx;
    h.cy = c.cy;
    h.cBitCount = c.bits;
    EXPECT_EQ(GpiCreateBitmap(hpsMemory, &h, 0, nullptr, nullptr), NULLHANDLE);
    // Data described with the bad header is refused too.
    std::memcpy(img.info.data(), &h, sizeof h);
    EXPECT_EQ(GpiCreateBitmap(hpsMemory, &img.header, CBM_INIT, img.pixels.data(), img.Info()), NULLHANDLE);
    // Puts the good description back, which the next round and the valid bitmap after the loop
    // rely on.
    std::memcpy(img.info.data(), &img.header, sizeof img.header);
  }

  // Points far outside the window and a wrong point count only clip or fail.
  HBITMAP hbm = GpiCreateBitmap(hpsMemory, &img.header, CBM_INIT, img.pixels.data(), img.Info());
  ASSERT_NE(hbm, NULLHANDLE);
  // The rectangle is 4294967294 pels wide, more than a signed 32-bit difference can hold.
  EXPECT_EQ(Blit(hbm, RECTL{-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}), GPI_OK);
  // With a valid bitmap selected, the two failures below come from the points alone.
  GpiSetBitmap(hpsMemory, hbm);
  POINTL pts[4] = {{0, 0}, {10, 10}, {0, 0}, {10, 10}};
  EXPECT_EQ(GpiBitBlt(hps, hpsMemory, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
  EXPECT_EQ(GpiBitBlt(hps, hpsMemory, 3, nullptr, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
  EXPECT_FALSE(GpiDeleteBitmap(hbm));  // still selected
  GpiSetBitmap(hpsMemory, NULLHANDLE);
  EXPECT_TRUE(GpiDeleteBitmap(hbm));
  EXPECT_FALSE(GpiDeleteBitmap(hbm));
  EXPECT_EQ(kalorvik::pmtest::LiveBitmaps(), 0u);
}

TEST_F(BitmapBlit, InjectedRefusals) {
  SIZEL none{0, 0};
  kalorvik::pmtest::FailDevOpenDC(true);
  // Each refusal is switched on just before the call it concerns; the fixture opened its own
  // handles earlier, so the later calls still get valid ones.
  EXPECT_EQ(DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE), NULLHANDLE);
  kalorvik::pmtest::FailCreatePS(true);
  EXPECT_EQ(GpiCreatePS(hab, hdcMemory, &none, PU_PELS | GPIT_MICRO | GPIA_ASSOC), NULLHANDLE);
  kalorvik::pmtest::FailCreateBitmap(true);
  Image img(10, 4);
  EXPECT_EQ(GpiCreateBitmap(hpsMemory, &img.header, CBM_INIT, img.pixels.data(), img.Info()), NULLHANDLE);
}

}  // namespace
