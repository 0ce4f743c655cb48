// Outside text made safe for a terminal: what passes as it is, what becomes
// \xHH, and where long text is cut.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crt.h"
#include "crt_process.h"

namespace {

// Refused bytes are escaped one by one, even when together they form a valid character: U+202E,
// the bytes E2 80 AE, comes out as three escapes. Doubling the backslash keeps a \x1B spelled out
// in the text apart from an escaped byte.
TEST(EscapeText, ShowsOnlyWhatATerminalDrawsAsItself) {
  const struct {
    const char* what;
    // A literal is split where a hex digit follows a \x escape: in "\x9b" "b" the escape would
    // otherwise take in the b.
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain ASCII", "kalorvik :0.0", "kalorvik :0.0"},
      {"empty", "", ""},
      {"terminal escapes", "\x1b]0;owned\x07\x1b[2J\r", R"(\x1B]0;owned\x07\x1B[2J\x0D)"},
      {"a line end and a tab", "a\nb\tc", R"(a\x0Ab\x09c)"},
      {"delete", "a\x7f", R"(a\x7F)"},
      {"backslash doubled", R"(C:\n)", R"(C:\\n)"},
      {"printable UTF-8",
       "gr\xc3\xb6\xc3\x9f"
       "e \xd0\xa2\xd0\xb5\xd1\x81\xd1\x82 \xe2\x82\xac \xf0\x9f\x94\xa5",
       "gr\xc3\xb6\xc3\x9f"
       "e \xd0\xa2\xd0\xb5\xd1\x81\xd1\x82 \xe2\x82\xac \xf0\x9f\x94\xa5"},
      {"not UTF-8", "caf\xe9\xff", R"(caf\xE9\xFF)"},
      {"a sequence cut short at the end", "ab\xc3", R"(ab\xC3)"},
      {"overlong", "\xc0\xaf\xe0\x80\xaf", R"(\xC0\xAF\xE0\x80\xAF)"},
      {"a surrogate", "\xed\xa0\x80", R"(\xED\xA0\x80)"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"(\xF4\x90\x80\x80)"},
      {"C1 control",
       "a\xc2\x9b"
       "b",
       R"(a\xC2\x9Bb)"},
      {"bidi override",
       "a\xe2\x80\xae"
       "b",
       R"(a\xE2\x80\xAEb)"},
      {"zero-width space and joiner",
       "a\xe2\x80\x8b\xe2\x80\x8d"
       "b",
       R"(a\xE2\x80\x8B\xE2\x80\x8Db)"},
      {"byte-order mark", "\xef\xbb\xbfx", R"(\xEF\xBB\xBFx)"},
      {"soft hyphen",
       "a\xc2\xad"
       "b",
       R"(a\xC2\xADb)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t taken = 0;
    // No text here reaches 64 characters, so nothing is cut and the whole source must be taken,
    // whatever the shown length: "a\x7f" takes 2 and shows 5.
    EXPECT_EQ(CrtEscapeText(c.text, 64, &taken), c.shown);
    EXPECT_EQ(taken, std::strlen(c.text));
  }
  EXPECT_EQ(CrtEscapeText(nullptr, 64), "");
}

// The limit counts characters, whatever their bytes; what was left is told.
TEST(EscapeText, CutsAfterTheLimitAndSaysWhere) {
  const struct {
    const char* what;
    const char* text;
    std::size_t limit;
    const char* shown;
    // Source bytes used up, not shown length: two two-byte characters give 4, two escaped bytes
    // give 2 though eight characters are shown.
    std::size_t taken;
  } cases[] = {
      {"ASCII", "abcdef", 4, "abcd", 4},
      {"exactly the limit", "abcd", 4, "abcd", 4},
      {"a UTF-8 character is one", "\xc3\xb6\xc3\xb6\xc3\xb6", 2, "\xc3\xb6\xc3\xb6", 4},
      {"an escaped byte is one", "\x1b\x1b\x1b", 2, R"(\x1B\x1B)", 2},
      {"nothing", "abc", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects 99, so a call that leaves the count unset fails, even with a limit of 0.
    std::size_t taken = 99;
    EXPECT_EQ(CrtEscapeText(c.text, c.limit, &taken), c.shown);
    EXPECT_EQ(taken, c.taken);
  }
}

// Platform messages: the same escaping, and the one cut with "..." after it.
TEST(EscapeText, PlatformMessagesSayWhereTheyCut) {
  EXPECT_EQ(kalorvik::crt::Shown(":0\x1b[2J"), R"(:0\x1B[2J)");
  const std::string longText(2000, 'x');
  // The dots come on top of the 200 characters kept, 203 in all.
  EXPECT_EQ(kalorvik::crt::Shown(longText.c_str()), std::string(200, 'x') + "...");
}

}  // namespace
