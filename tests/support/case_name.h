// A test name for a row of a table of cases, from the row's description:
// letters and digits kept, every other run of characters one underscore.
//
//   INSTANTIATE_TEST_SUITE_P(Rows, SomeTest, ::testing::ValuesIn(kCases),
//                            [](const auto& row) { return CaseName(row.param.what); });
//
// ctest then runs each row as a test of its own.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace kalorvik::testing {

inline std::string CaseName(std::string_view what) {
  std::string name;
  bool gap = false;
  for (const char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

}  // namespace kalorvik::testing
