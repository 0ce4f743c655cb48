// The kernel's thermal zones (class/thermal/thermal_zoneN) of the types one
// kind of sensor accepts: the objects of a zone from its temperature, its
// trip points and the cooling devices bound to them.
#pragma once

#include <string>
#include <string_view>

#include "kept_directories.h"
#include "zone_source.h"

namespace kalorvik::acpi {

// Whether reading a zone's `type` failing with `error` means the entry can
// never be a zone, so the walk leaves it out rather than fail.
bool NeverAZone(int error);

class ThermalZoneSource : public ZoneSource, public DirectoryKind {
 public:
  Listing List(const std::string& root) override;
  ZoneObject Evaluate(const std::string& root, int number, std::string_view name) override;
  void Forget() override { directories_.Forget(); }
  bool Gone(const std::string& root, int number) override { return !Resolve(*this, root, number); }

  std::string PathOf(const std::string& root, int number) const override;
  bool Learn(int dir, Layout& layout) const override;
  const char* Marker() const override { return "type"; }

 protected:
  virtual bool Accepts(std::string_view type) const = 0;
  // A trip point at 0 millidegrees stands for one nobody has set.
  virtual bool ZeroTripIsUnset() const { return false; }

 private:
  ZoneObject BoundDevices(const std::string& root, int number, Value trip);
  KeptDirectories directories_{*this};
};

}  // namespace kalorvik::acpi
