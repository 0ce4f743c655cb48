// Text from outside shown on a terminal: what a terminal would act on (an
// escape sequence, a control, a character that reorders or hides text, a
// byte that is not UTF-8) is written out as \xHH instead.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "crt.h"
#include "crt_process.h"

namespace {

// Past this many bytes a message cuts outside text.
constexpr std::size_t kShownTextBytes = 200;

// Length of the well-formed UTF-8 sequence at `s` (of `left` bytes), 0 when
// it is not one: overlong forms, surrogates and values past U+10FFFF are not.
std::size_t Utf8Length(const unsigned char* s, std::size_t left, unsigned long* codePoint) {
  std::size_t length;
  unsigned long value;
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
    value = s[0] & 0x1F;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    value = s[0] & 0x0F;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    value = s[0] & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (s[i] & 0x3F);
  }
  static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

// Characters a terminal draws as themselves: not the C1 controls, nor the
// invisible ones that reorder or hide text (bidirectional controls,
// zero-width characters, separators, the byte-order mark).
bool Printable(unsigned long c) {
  if (c < 0xA0) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
      c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
    return false;
  return true;
}

}  // namespace

namespace kalorvik::crt {

std::string EscapeText(const char* text, std::size_t limit, std::size_t* shownBytes, Backslash backslash) {
  if (text == nullptr) text = "";
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const std::size_t size = std::strlen(text);
  std::string shown;
  std::size_t characters = 0, i = 0;
  while (i < size && characters < limit) {
    unsigned long codePoint = 0;
    std::size_t length;
    if (s[i] == '\\' && backslash == Backslash::kDoubled) {
      shown += "\\\\";
      length = 1;
    } else if (s[i] >= 0x20 && s[i] < 0x7F) {
      shown += static_cast<char>(s[i]);
      length = 1;
    } else if ((length = Utf8Length(s + i, size - i, &codePoint)) != 0 && Printable(codePoint)) {
      shown.append(text + i, length);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", s[i]);
      shown += escape;
      length = 1;
    }
    i += length;
    ++characters;
  }
  if (shownBytes != nullptr) *shownBytes = i;
  return shown;
}

}  // namespace kalorvik::crt

std::string CrtEscapeText(const char* text, std::size_t limit, std::size_t* shownBytes) {
  return kalorvik::crt::EscapeText(text, limit, shownBytes, kalorvik::crt::Backslash::kDoubled);
}

std::string CrtShownText(const char* text) {
  if (text == nullptr) text = "";
  // Whole characters only: the one that would pass the limit is left out.
  std::string shown;
  std::size_t taken = 0;
  while (text[taken] != '\0') {
    std::size_t length = 0;
    std::string character = CrtEscapeText(text + taken, 1, &length);
    if (taken + length > kShownTextBytes) break;
    shown += character;
    taken += length;
  }
  if (text[taken] != '\0') shown += "...";
  return shown;
}

std::string CrtQuoteText(const char* text, std::size_t limit) {
  if (text == nullptr) text = "";
  std::size_t taken = 0;
  std::string shown = "'" + CrtEscapeText(text, limit, &taken) + "'";
  const std::size_t size = std::strlen(text);
  if (taken < size) shown += "... (" + std::to_string(size) + " bytes)";
  return shown;
}

namespace kalorvik::crt {

std::string Shown(const char* text) {
  return CrtShownText(text);
}

namespace {

// The name the start-up before main was given, for its own messages.
const char* startName = nullptr;

}  // namespace

void NoteStartName(const char* name) {
  if (startName == nullptr && name != nullptr && *name != '\0') startName = name;
}

const char* ShownProgramName() {
  // Set by the C library once main is about to run, from argv[0].
  const char* invoked = program_invocation_short_name;
  if (invoked == nullptr || *invoked == '\0') {
    if (startName == nullptr) return "kalorvik";
    static const std::string early = Shown(startName);  // noted once, never changed
    return early.c_str();
  }
  static const std::string name = Shown(invoked);
  return name.c_str();
}

}  // namespace kalorvik::crt
