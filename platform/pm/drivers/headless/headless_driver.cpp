// The headless driver: windows live only in the core's records (where
// tests read their pixels); nothing is drawn, no event ever arrives.
#include "../display_driver.h"

namespace pm {

ULONG HeadlessMessageBox(const std::string& captionUtf8, const std::string& textUtf8);

namespace {

class HeadlessDriver final : public DisplayDriver {
 public:
  const char* Name() const override { return "headless"; }
  bool CreateWindow(HWND, int, int, int, int, const std::string&) override { return true; }
  void DestroyWindow(HWND) override {}
  void SetTitle(HWND, const std::string&) override {}
  void Place(HWND, int, int, int, int) override {}
  void Show(HWND, bool) override {}
  void Raise(HWND) override {}
  void Activate(HWND) override {}
  void Beep() override {}
  bool Flash(HWND, bool) override { return false; }
  void Present(HWND, const Surface&) override {}
  ULONG MessageBox(const std::string& caption, const std::string& text, ULONG, int) override {
    return HeadlessMessageBox(caption, text);
  }
  int EventFd() const override { return -1; }
  void PumpEvents(DriverSink&) override {}
};

}  // namespace

std::unique_ptr<DisplayDriver> CreateHeadlessDriver() { return std::make_unique<HeadlessDriver>(); }

}  // namespace pm
