// The CPU's sensors come and go with their drivers: a module unloaded takes
// a hwmon chip or thermal zone away, one reloaded brings it back, often
// under another number. A zone whose directory has gone is said once and
// looked for again, by its chip name or zone type, at most once every 2 s;
// once found it is read there under its old handle and name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "zone_source.h"

namespace kalorvik::acpi {

// How often a tree is looked at again for a sensor, in milliseconds.
constexpr std::uint64_t kLookAgainMilliseconds = 2000;

class SensorLookout {
 public:
  explicit SensorLookout(ZoneSource& source) : source_(source) {}

  // The zones a walk listed, each read where it was listed and known by its
  // kind from now on.
  void Listed(const Listing& listing);
  // The number of the directory zone `number` is read from now.
  int Where(int number) const;
  // After zone `number` was asked for a value: whether it answered. True
  // when the zone is read from another directory now, worth asking again.
  bool Answered(const std::string& root, int number, bool answered);
  // Another tree.
  void Forget();

 private:
  struct Zone {
    std::string kind;   // the type or chip name it is looked for by
    std::string shown;  // "hwmon2 (k10temp)"
    int where = 0;
    bool supplied = false;  // it gave a value once
    bool lost = false;      // its directory went; not yet read again
  };
  // Lists the tree again, unless that was done less than 2 s ago, and
  // gives every lost zone a directory of its kind that no other zone reads;
  // true when one got one.
  bool Look(const std::string& root);

  ZoneSource& source_;
  std::map<int, Zone> zones_;
  std::optional<std::uint64_t> lastLook_;
};

}  // namespace kalorvik::acpi
