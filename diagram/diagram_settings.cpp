// The built-in settings record and the colour rule.
#include "diagram_settings.h"

// DiagramColor looks up one colour field of a record such as this by its index, then either splits
// the 0xRRGGBB value into channels and adds the field's fixed alpha, or substitutes a grey when
// the value is -1. The initialisers are positional, so their order must follow DIAGRAMSETTINGS.
const DIAGRAMSETTINGS DiagramSettings = {
    50,        // width
    100,       // height
    30,        // scaleWidth
    1,         // scaleLeft
    0xFFF0F0,  // backgroundColor
    0x808040,  // borderColor
    0x404030,  // scaleColor
    0xA0F0A0,  // tubeColor
    0x707090,  // shadeColor
    0xFF2020,  // mercuryColor
    0x709060,  // tubeFillColor
    0x20F020,  // passiveMarkColor
    0xF04040,  // criticalMarkColor
    0.0,       // scaleBottom
    100.0,     // scaleTop
    "gradusnik.png",
};

namespace {

// An index that names no colour field yields -1 too, and so ends as the default grey.
int ColorSetting(const DIAGRAMSETTINGS& settings, int index) {
  switch (index) {
    case backgroundColorIndex:
      return settings.backgroundColor;
    case borderColorIndex:
      return settings.borderColor;
    case scaleColorIndex:
      return settings.scaleColor;
    case tubeColorIndex:
      return settings.tubeColor;
    case shadeColorIndex:
      return settings.shadeColor;
    case mercuryColorIndex:
      return settings.mercuryColor;
    case tubeFillColorIndex:
      return settings.tubeFillColor;
    case passiveMarkColorIndex:
      return settings.passiveMarkColor;
    case criticalMarkColorIndex:
      return settings.criticalMarkColor;
    default:
      return -1;
  }
}

// The shading and the see-through fills keep a fixed transparency.
int AlphaWhenSet(int index) {
  switch (index) {
    case shadeColorIndex:
      return 64;
    case tubeFillColorIndex:
    case passiveMarkColorIndex:
    case criticalMarkColorIndex:
      return 20;
    default:
      return 0;
  }
}

}  // namespace

DRAWCOLOR DiagramColor(const DIAGRAMSETTINGS& settings, int index) {
  int value = ColorSetting(settings, index);
  if (value == -1) {
    // Dark grey for the border, light grey for the rest, opaque even where a set colour would be
    // see-through.
    int level = index == borderColorIndex ? 32 : 176;
    return DRAWCOLOR{level, level, level, 0};
  }
  // 0xFF2020 for the mercury gives 255, 32, 32, alpha 0; 0x707090 for the shade gives 112, 112,
  // 144, alpha 64.
  return DRAWCOLOR{(value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, AlphaWhenSet(index)};
}
