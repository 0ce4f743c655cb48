// The ACPI thermal zones: the kernel's zones of type acpitz, named after
// their ACPI path.
#include "sysfs_names.h"
#include "thermal_zone_source.h"

namespace kalorvik::acpi {

namespace {

class AcpiZones final : public ThermalZoneSource {
 public:
  NameSegment Name(const std::string& root, int number) override {
    const auto named = AcpiNameOf(PathOf(root, number));
    return named ? *named : NumberedName('T', 'Z', number);
  }

 private:
  bool Accepts(std::string_view type) const override { return type == "acpitz"; }
};

}  // namespace

std::unique_ptr<ZoneSource> MakeAcpiZones() {
  return std::make_unique<AcpiZones>();
}

}  // namespace kalorvik::acpi
