/*
 * Compares single pixels of a picture with expected colours and, when one was wrong, leaves PNG
 * files behind as the check goes out of scope. Is and IsNot both end in Record, which turns a
 * mismatch into a gtest failure and flags the pixel in wrong_. The destructor reads the whole
 * picture again through the same reader, so the pixels must not change between the checks and the
 * end of the scope.
 */
#include "pixel_check.h"

#include <gd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

namespace kalorvik::testing {
namespace {

constexpr std::uint32_t kWrongPixel = 0xFF00FF;

// From the platform's lower-left origin to libgd's upper-left one.
void Put(gdImagePtr image, int height, int x, int y, std::uint32_t color) {
  // In a picture 100 high, y = 0 lands in libgd's row 99 and y = 99 in row 0.
  gdImageSetPixel(image, x, height - 1 - y,
                  gdTrueColor(static_cast<int>(color >> 16 & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                              static_cast<int>(color & 0xFF)));
}

// Each channel is cut to a quarter and lifted by 0xBF, so it ends between 191 and 254: 0x00 gives
// 0xBF, 0xFF gives 0xFE. No sum spills into the next channel, and green never reaches 0, so a
// faded pixel cannot equal kWrongPixel.
std::uint32_t Faded(std::uint32_t color) {
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) out |= ((color >> shift & 0xFF) / 4 + 0xBF) << shift;
  return out;
}

bool WritePng(gdImagePtr image, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  gdImagePng(image, file);
  return std::fclose(file) == 0;
}

// <suite>.<test>, then -2, -3 ... for a test's later pictures.
std::string PictureName() {
  static std::map<std::string, int> counts;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "picture";
  for (char& c : name)
    if (c == '/') c = '_';
  // Counted after the slashes are replaced, so the number belongs to the name as the file will
  // carry it.
  const int n = ++counts[name];
  return n == 1 ? name : name + "-" + std::to_string(n);
}

}  // namespace

PixelCheck::PixelCheck(int width, int height, Reader pixel)
    : width_(width),
      height_(height),
      pixel_(std::move(pixel)),
      wrong_(static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0), false) {}

std::string PixelCheck::PicturesDirectory() {
  return KALORVIK_TEST_PICTURES_DIR;
}

::testing::AssertionResult PixelCheck::Is(int x, int y, std::uint32_t color) {
  return Record(x, y, pixel_(x, y) == color, "is not", color);
}

::testing::AssertionResult PixelCheck::IsNot(int x, int y, std::uint32_t color) {
  return Record(x, y, pixel_(x, y) != color, "is", color);
}

::testing::AssertionResult PixelCheck::Record(int x, int y, bool ok, const char* relation, std::uint32_t color) {
  if (ok) return ::testing::AssertionSuccess();
  // A pixel outside the picture fails too, but has no flag to set. Flags lie row by row: at width
  // 50, pixel (16, 30) is number 30 * 50 + 16 = 1516.
  if (x >= 0 && x < width_ && y >= 0 && y < height_) wrong_[static_cast<std::size_t>(y * width_ + x)] = true;
  anyWrong_ = true;
  char text[96];
  std::snprintf(text, sizeof text, "pixel (%d, %d) is %#08x, which %s %#08x", x, y, pixel_(x, y), relation, color);
  return ::testing::AssertionFailure() << text;
}

PixelCheck::~PixelCheck() {
  if (!anyWrong_ || wrong_.empty()) return;
  gdImagePtr actual = gdImageCreateTrueColor(width_, height_);
  gdImagePtr difference = gdImageCreateTrueColor(width_, height_);
  if (actual == nullptr || difference == nullptr) {
    if (actual != nullptr) gdImageDestroy(actual);
    if (difference != nullptr) gdImageDestroy(difference);
    ADD_FAILURE() << "no memory for the pictures of the failed pixel check";
    return;
  }
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t color = pixel_(x, y);
      Put(actual, height_, x, y, color);
      Put(difference, height_, x, y, wrong_[static_cast<std::size_t>(y * width_ + x)] ? kWrongPixel : Faded(color));
    }
  // The error code is not looked at: without the folder, WritePng cannot open its file and the
  // failure below reports it.
  std::error_code ec;
  std::filesystem::create_directories(PicturesDirectory(), ec);
  const std::string base = PicturesDirectory() + "/" + PictureName();
  const bool written = WritePng(actual, base + ".actual.png") && WritePng(difference, base + ".difference.png");
  gdImageDestroy(actual);
  gdImageDestroy(difference);
  if (written)
    ADD_FAILURE() << "the actual picture is " << base << ".actual.png, the wrong pixels are marked in " << base
                  << ".difference.png";
  else
    ADD_FAILURE() << "could not write " << base << ".actual.png or .difference.png";
}

}  // namespace kalorvik::testing
