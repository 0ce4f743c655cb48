// The CPU's own thermal zones, for machines without ACPI zones: Intel's
// package sensor and the CPU or SoC zones of ARM boards. Wifi, PCH and
// battery zones are not the CPU.
#include "cpu_sensor_names.h"
#include "sysfs_names.h"
#include "thermal_zone_source.h"

namespace kalorvik::acpi {
namespace {

class CpuZones final : public ThermalZoneSource {
 public:
  NameSegment Name(const std::string&, int number) override { return NumberedName('T', 'Z', number); }

 private:
  bool Accepts(std::string_view type) const override { return IsCpuZoneType(type); }
  // x86_pkg_temp publishes its two user-set trip points as 0 until set.
  bool ZeroTripIsUnset() const override { return true; }
};

}  // namespace

std::unique_ptr<ZoneSource> MakeCpuZones() {
  return std::make_unique<CpuZones>();
}

}  // namespace kalorvik::acpi
