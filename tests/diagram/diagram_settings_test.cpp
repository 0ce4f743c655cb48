/*
 * Checks that DiagramColor turns a colour index into the expected channels, once with the built-in
 * settings and once with a copy whose colour fields are set to -1. One table holds both
 * expectations for an index, and Same compares all four channels, so a wrong transparency fails as
 * a wrong colour does.
 */
#include "diagram_settings.h"

#include <gtest/gtest.h>

namespace {

bool Same(const DRAWCOLOR& a, const DRAWCOLOR& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

TEST(DiagramColor, SplitsTheSettingAndAddsFixedTransparency) {
  DIAGRAMSETTINGS unset = DiagramSettings;
  for (int* field : {&unset.backgroundColor, &unset.borderColor, &unset.scaleColor, &unset.tubeColor, &unset.shadeColor,
                     &unset.mercuryColor, &unset.tubeFillColor, &unset.passiveMarkColor, &unset.criticalMarkColor}) {
    *field = -1;
  }
  struct Case {
    int index;
    DRAWCOLOR builtIn;
    // With -1 in the field the expected transparency is 0, even where the built-in colour has 64
    // or 20; the border alone becomes 32 instead of 176.
    DRAWCOLOR fallback;
  };
  const Case cases[] = {
      {backgroundColorIndex, {255, 240, 240, 0}, {176, 176, 176, 0}},
      {borderColorIndex, {128, 128, 64, 0}, {32, 32, 32, 0}},
      {scaleColorIndex, {64, 64, 48, 0}, {176, 176, 176, 0}},
      {tubeColorIndex, {160, 240, 160, 0}, {176, 176, 176, 0}},
      {shadeColorIndex, {112, 112, 144, 64}, {176, 176, 176, 0}},
      {mercuryColorIndex, {255, 32, 32, 0}, {176, 176, 176, 0}},
      {tubeFillColorIndex, {112, 144, 96, 20}, {176, 176, 176, 0}},
      {passiveMarkColorIndex, {32, 240, 32, 20}, {176, 176, 176, 0}},
      {criticalMarkColorIndex, {240, 64, 64, 20}, {176, 176, 176, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "colour " << c.index);
    EXPECT_TRUE(Same(DiagramColor(DiagramSettings, c.index), c.builtIn));
    EXPECT_TRUE(Same(DiagramColor(unset, c.index), c.fallback));
  }
}

}  // namespace
