#include "sysfs_names.h"

#include <climits>

#include "sysfs_files.h"

namespace kalorvik::acpi {

std::optional<int> NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 7 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > kMaxNumbered) return std::nullopt;
  return number;
}

std::string_view Basename(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

NameSegment NumberedName(char letter, char second, int number) {
  auto digit = [number](int place) { return static_cast<char>('0' + number / place % 10); };
  if (number < 100) return {letter, second, digit(10), digit(1)};
  if (number < 1000) return {letter, digit(100), digit(10), digit(1)};
  if (number <= kMaxLettered) {
    // Letters only: never one of the names with digits above.
    const int past = number - 1000;
    auto letterAt = [past](int place) { return static_cast<char>('A' + past / place % 26); };
    return {letter, letterAt(26 * 26), letterAt(26), letterAt(1)};
  }
  // Four characters are too few for the kind's letter and the number: a
  // letter that begins no name above (not C, H or T), then three base-36
  // digits.
  static constexpr char kLeads[] = "ABDEFGIJKLMNOPQRSUVWXYZ";
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int past = number - (kMaxLettered + 1);
  auto digitAt = [past](int place) { return kDigits[past / place % 36]; };
  return {kLeads[past / (36 * 36 * 36) % (sizeof kLeads - 1)], digitAt(36 * 36), digitAt(36), digitAt(1)};
}
static_assert(kMaxNumbered - kMaxLettered == 23 * 36 * 36 * 36, "every lead letter with every three digits");

std::optional<NameSegment> SegmentOfPath(std::string_view path) {
  std::size_t start = path.find_last_of(".\\^");
  start = start == std::string_view::npos ? 0 : start + 1;
  const std::string_view last = path.substr(start);
  if (last.empty() || last.size() > 4) return std::nullopt;
  NameSegment segment{'_', '_', '_', '_'};
  for (std::size_t i = 0; i < last.size(); ++i) {
    const char c = last[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
    segment[i] = c;
  }
  return segment;
}

// A device's ACPI path is the `path` of the node its `device` link reaches,
// or, for a platform device (fans are), of that device's firmware node.
std::optional<NameSegment> AcpiNameOf(const std::string& dir) {
  for (const char* link : {"/device/path", "/device/firmware_node/path"}) {
    if (const auto path = ReadValueFile(dir + link)) return SegmentOfPath(*path);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> TenthsOfKelvin(std::optional<long long> milli) {
  constexpr long long kAbsoluteZero = -273150;
  if (!milli || *milli < kAbsoluteZero || *milli > INT_MAX) return std::nullopt;
  long long tenths = *milli / 100;
  const long long rest = *milli % 100;
  if (rest >= 50) ++tenths;
  if (rest <= -50) --tenths;
  return static_cast<std::uint64_t>(tenths + 2732);
}

}  // namespace kalorvik::acpi
