// The CPU's hwmon chips, for machines with neither ACPI nor CPU thermal
// zones (AMD desktops): one zone per chip, from its first temperature input.
// Disks, graphics cards and other chips are not the CPU.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "cpu_sensor_names.h"
#include "kept_directories.h"
#include "sysfs_files.h"
#include "sysfs_names.h"
#include "zone_source.h"

namespace kalorvik::acpi {
namespace {

// The lowest K of the directory's tempK_input files, or -1.
int FirstInput(int dirfd) {
  std::vector<std::string> entries;
  ListDirectory(dirfd, ".", entries);
  int first = -1;
  for (const std::string_view name : entries) {
    constexpr std::string_view kSuffix = "_input";
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
    const auto k = NumberAfter(name.substr(0, name.size() - kSuffix.size()), "temp");
    if (k && (first < 0 || *k < first)) first = *k;
  }
  return first;
}

class HwmonChips final : public ZoneSource, public DirectoryKind {
 public:
  Listing List(const std::string& root) override {
    Listing listing;
    const std::string classDir = root + "/class/hwmon";
    std::vector<std::string> entries;
    if (const int error = ListDirectory(AT_FDCWD, classDir.c_str(), entries)) {
      if (error != ENOENT) {
        listing.error = error;
        listing.failedPath = classDir;
      }
      return listing;
    }
    std::vector<int> chips;
    for (const std::string& entry : entries) {
      if (const auto number = NumberAfter(entry, "hwmon")) chips.push_back(*number);
    }
    std::sort(chips.begin(), chips.end());
    for (int number : chips) {
      const OpenDirectory chip = Resolve(*this, root, number);
      if (!chip || chip.layout.index[kTemp] < 0) continue;  // no temperature to show
      ValueText name;
      ReadValueAt(chip.fd, "name", name);
      listing.numbers.push_back(number);
      listing.names.push_back("hwmon" + std::to_string(number) + " (" + std::string(name.View()) + ")");
      listing.kinds.emplace_back(name.View());
    }
    return listing;
  }

  ZoneObject Evaluate(const std::string& root, int number, std::string_view name) override {
    // A chip has no passive trip.
    const auto which = ValueNamed(name);
    if (!which || *which == kPassive) return {};
    return TemperatureObject(directories_.Read(root, number, *which));
  }

  NameSegment Name(const std::string&, int number) override { return NumberedName('H', 'W', number); }
  void Forget() override { directories_.Forget(); }
  bool Gone(const std::string& root, int number) override { return !Resolve(*this, root, number); }

  std::string PathOf(const std::string& root, int number) const override {
    return root + "/class/hwmon/hwmon" + std::to_string(number);
  }

  // _TMP from the first input, _CRT from its crit, _AC0 from its max (where
  // coretemp would have every cooling device on).
  bool Learn(int dir, Layout& layout) const override {
    ValueText text;
    if (!ReadValueAt(dir, "name", text) || !IsCpuHwmonChip(text.View())) return false;
    const int k = FirstInput(dir);
    if (k < 0) return true;
    const std::string prefix = "temp" + std::to_string(k);
    layout.index[kTemp] = layout.index[kCritical] = layout.index[kActive] = k;
    layout.files[kTemp] = prefix + "_input";
    layout.files[kCritical] = prefix + "_crit";
    layout.files[kActive] = prefix + "_max";
    return true;
  }
  const char* Marker() const override { return "name"; }

 private:
  KeptDirectories directories_{*this};
};

}  // namespace

std::unique_ptr<ZoneSource> MakeHwmonChips() {
  return std::make_unique<HwmonChips>();
}

}  // namespace kalorvik::acpi
