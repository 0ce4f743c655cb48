/*
 * Raises alarms and message boxes on the headless driver that PmTest sets up, and checks each in
 * two places: the text that reaches standard error, and the records the test platform keeps. Each
 * test captures standard error before its first box, since that is where the box's caption and
 * text are written.
 */
#include "pm_fixture.h"

namespace {

using MessageBoxAlarm = PmTest;

TEST_F(MessageBoxAlarm, BoxIsAnsweredAndRecordedAfterTheBeep) {
  // "Ошибка" in code page 866.
  const char text[] = "\x8E\xE8\xA8\xA1\xAA\xA0";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_ERROR));
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Kalorvik", 256, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL),
            MBID_OK);
  const std::string err = testing::internal::GetCapturedStderr();
  // The code page 866 text has to come out as UTF-8: its first byte, 8E, becomes D0 9E.
  EXPECT_NE(err.find("Kalorvik: \xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0"), std::string::npos) << err;

  const auto alarms = kalorvik::pmtest::Alarms();
  const auto boxes = kalorvik::pmtest::MessageBoxes();
  ASSERT_EQ(alarms.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(alarms[0].type, WA_ERROR);
  // Alarms and boxes sit in separate lists, so their sequence numbers are what shows which came
  // first.
  EXPECT_LT(alarms[0].sequence, boxes[0].sequence);
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, "Kalorvik");
  EXPECT_EQ(boxes[0].id, 256u);
  EXPECT_EQ(boxes[0].style, 0x1040u);
}

// On standard error the box keeps its caption, not the program's name, and
// nothing in it acts on a terminal.
TEST_F(MessageBoxAlarm, OnStandardErrorTheBoxKeepsItsCaptionAndNoControlByte) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "no \x1b]0;pwned\x07 memory", "Kalorvik", 256, MB_OK), MBID_OK);
  // The doubled backslashes expect visible characters: the one ESC byte is written as the four
  // characters \x1B.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kalorvik: no \\x1B]0;pwned\\x07 memory\n");
}

TEST_F(MessageBoxAlarm, NullTextsAndUnknownAlarmsDoNoHarm) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, nullptr, 0, 0), MBID_OK);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(WinAlarm(HWND_DESKTOP, 99));
}

}  // namespace
