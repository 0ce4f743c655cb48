// A kind of sensor the sysfs namespace offers as thermal zones: the ACPI
// zones, or, on machines without them, the CPU's thermal zones or the CPU's
// hwmon chips. The namespace picks one kind at each walk and asks it alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "namespace_backend.h"
#include "sysfs_names.h"

namespace kalorvik::acpi {

// What a walk found of one kind.
struct Listing {
  std::vector<int> numbers;        // increasing
  std::vector<std::string> names;  // beside numbers, for people: "thermal_zone1 (x86_pkg_temp)"
  std::vector<std::string> kinds;  // beside numbers: the zone's type or the chip's name
  int error = 0;                   // the tree could not be read: errno, and where
  std::string failedPath;
};

// One object's answer; cooling devices by their number.
struct ZoneObject {
  enum class Kind { Absent, Integer, Devices } kind = Kind::Absent;
  std::uint64_t integer = 0;
  std::vector<int> devices;
};

// A temperature read in millidegrees Celsius as the object's integer, in
// tenths of kelvin; absent when there is none.
inline ZoneObject TemperatureObject(std::optional<long long> milli) {
  const auto tenths = TenthsOfKelvin(milli);
  if (!tenths) return {};
  return {ZoneObject::Kind::Integer, *tenths, {}};
}

class ZoneSource {
 public:
  virtual ~ZoneSource() = default;
  virtual Listing List(const std::string& root) = 0;
  // Object `name` of zone `number`, its files read afresh.
  virtual ZoneObject Evaluate(const std::string& root, int number, std::string_view name) = 0;
  virtual NameSegment Name(const std::string& root, int number) = 0;
  // Whether zone `number`'s directory has gone, or is no longer one of this
  // kind's (an absent value alone says nothing of the kind).
  virtual bool Gone(const std::string& root, int number) = 0;
  // Another tree: nothing learnt of the old one holds.
  virtual void Forget() = 0;
};

std::unique_ptr<ZoneSource> MakeAcpiZones();
std::unique_ptr<ZoneSource> MakeCpuZones();
std::unique_ptr<ZoneSource> MakeHwmonChips();

}  // namespace kalorvik::acpi
