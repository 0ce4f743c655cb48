// A message on standard error: the name the program was started by, the
// text, nothing a terminal would act on, outside text cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crt.h"
#include "crt_process.h"
#include "scratch_directory.h"

namespace {

// What one CrtMessage call wrote to standard error.
template <typename Write>
std::string StandardErrorOf(Write write) {
  kalorvik::testing::ScratchDirectory dir;
  const std::string path = (dir.Path() / "stderr").string();
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* file = std::fopen(path.c_str(), "w+");
  dup2(fileno(file), STDERR_FILENO);
  write();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(Message, IsTheProgramsNameAndOneLineWithNothingATerminalActsOn) {
  const std::string name = program_invocation_short_name;
  const struct {
    const char* what;
    std::string line;
    std::string written;
  } cases[] = {
      {"plain", StandardErrorOf([] { CrtMessage("no display; running %s", "without a window"); }),
       name + ": no display; running without a window\n"},
      {"control bytes that slipped in",
       StandardErrorOf([] { CrtMessage("cannot connect to %s", "/tmp/\x1b]0;pwned\x07"); }),
       name + R"(: cannot connect to /tmp/\x1B]0;pwned\x07)" + "\n"},
      {"an escaped part keeps its backslashes",
       StandardErrorOf([] { CrtMessage("zone %s", CrtQuoteText("\\_TZ_.THM0\n", 64).c_str()); }),
       name + R"(: zone '\\_TZ_.THM0\x0A')" + "\n"},
      {"UTF-8 as it is", StandardErrorOf([] {
         CrtMessage(
             "45 \xc2\xb0"
             "C");
       }),
       name + ": 45 \xc2\xb0"
              "C\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.line, c.written);
  }
}

// Before main runs the C library has no name yet: the start-up's lines use
// the name it was given, and that is not kept once the library has one.
TEST(Message, BeforeTheLibraryKnowsTheNameTheStartUpsNameIsUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string name = program_invocation_short_name;
  EXPECT_EXIT(
      {
        char* const invoked = program_invocation_short_name;
        program_invocation_short_name = const_cast<char*>("");
        kalorvik::crt::NoteStartName("thermo");
        CrtMessage("early");
        program_invocation_short_name = invoked;
        CrtMessage("later");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "thermo: early\n" + name + ": later\n");
}

TEST(ShownText, CutsOutsideTextAfterTwoHundredBytesAtAWholeCharacter) {
  EXPECT_EQ(CrtShownText(std::string(200, 'a').c_str()), std::string(200, 'a'));
  EXPECT_EQ(CrtShownText(std::string(201, 'a').c_str()), std::string(200, 'a') + "...");
  // 199 bytes, then a two-byte character that would end at 201.
  const std::string text = std::string(199, 'a') + "\xc3\xb6" + "b";
  EXPECT_EQ(CrtShownText(text.c_str()), std::string(199, 'a') + "...");
  EXPECT_EQ(CrtShownText("\x1b[2J"), R"(\x1B[2J)");
  EXPECT_EQ(CrtShownText(nullptr), "");
}

}  // namespace
