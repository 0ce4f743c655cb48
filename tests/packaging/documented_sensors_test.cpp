// The README's "Which sensors" and the manual page's description name every
// CPU sensor the library reads instead of ACPI zones, so that a chip name or
// zone type added to the library's list cannot be left out of either.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_sensor_names.h"

namespace {

std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines from the one starting with `heading` up to the next one starting
// with `next`; empty when there is no such heading.
std::string Section(const std::string& text, std::string_view heading, std::string_view next) {
  std::istringstream lines(text);
  std::string line, section;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (inside && line.starts_with(next)) break;
    if (!inside && line.starts_with(heading)) inside = true;
    if (inside) section += line + "\n";
  }
  return section;
}

// Markdown: the name as code, `name`.
bool NamedInMarkdown(const std::string& section, std::string_view name) {
  return section.find("`" + std::string(name) + "`") != std::string::npos;
}

// roff: the first word of a .B, .BR or .BI line, or \fBname\fR inline.
bool NamedInRoff(const std::string& section, std::string_view name) {
  std::istringstream lines(section);
  std::string line;
  while (std::getline(lines, line)) {
    for (const char* macro : {".B ", ".BR ", ".BI "}) {
      if (!line.starts_with(macro)) continue;
      std::istringstream words(line.substr(std::string_view(macro).size()));
      std::string first;
      if (words >> first && first == name) return true;
    }
    for (const char* end : {"\\fR", "\\fP"})
      if (line.find("\\fB" + std::string(name) + end) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string_view> Entries() {
  using namespace kalorvik::acpi;
  std::vector<std::string_view> all(kCpuHwmonChips.begin(), kCpuHwmonChips.end());
  all.insert(all.end(), kCpuZoneTypes.begin(), kCpuZoneTypes.end());
  all.insert(all.end(), kCpuZoneTypeParts.begin(), kCpuZoneTypeParts.end());
  return all;
}

TEST(DocumentedSensorsTest, TheReadmeNamesEveryEntry) {
  const std::string section = Section(ReadText(KALORVIK_README), "## Which sensors", "## ");
  ASSERT_FALSE(section.empty()) << KALORVIK_README << " has no section \"## Which sensors\"";
  for (std::string_view name : Entries())
    EXPECT_TRUE(NamedInMarkdown(section, name))
        << KALORVIK_README << ", \"Which sensors\", does not name `" << name << "` (from cpu_sensor_names.h)";
}

TEST(DocumentedSensorsTest, TheManualPageNamesEveryEntry) {
  const std::string section = Section(ReadText(KALORVIK_MANUAL_PAGE), ".SH DESCRIPTION", ".SH");
  ASSERT_FALSE(section.empty()) << KALORVIK_MANUAL_PAGE << " has no DESCRIPTION";
  for (std::string_view name : Entries())
    EXPECT_TRUE(NamedInRoff(section, name))
        << KALORVIK_MANUAL_PAGE << ", DESCRIPTION, does not name " << name << " (from cpu_sensor_names.h)";
}

// A name counts only whole and set as a name: `cpu` is not named by
// cpu_thermal, nor by plain text.
TEST(DocumentedSensorsTest, OnlyAWholeNameSetAsANameCounts) {
  const struct {
    const char* text;
    bool markdown, roff;
  } cases[] = {
      {"named `cpu` or `soc`\n", true, false},
      {"`cpu_thermal` and `cpu-thermal`\n", false, false},
      {"in cpu time\n", false, false},
      {".B cpu\n", false, true},
      {".BR cpu ,\n", false, true},
      {".BR cpu_thermal )\n", false, false},
      {".I cpu\n", false, false},
      {"the \\fBcpu\\fR chip\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NamedInMarkdown(c.text, "cpu"), c.markdown);
    EXPECT_EQ(NamedInRoff(c.text, "cpu"), c.roff);
  }
}

}  // namespace
