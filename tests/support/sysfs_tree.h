// Builds kernel-like sysfs trees of thermal zones and cooling devices in a
// fresh temporary directory, laid out as the kernel lays them out (relative
// symlinks, value files ending in a newline), for KALORVIK_SYSFS_ROOT.
//
//   kalorvik::testing::SysfsTree tree;               // removed again when it goes
//   tree.AddZone(0, "acpitz", 45000,
//                {{"critical", 100000}, {"passive", 85000}, {"active", 70000}},
//                "\\_TZ_.THM0");
//   tree.AddProcessor(0, "\\_SB_.CPUS.C000");
//   tree.AddFan(2, "\\_SB_.FAN0");
//   tree.Bind(0, 0, 1);                               // cooling_device0 -> trip 1
//   tree.Bind(0, 2, 2);
//   setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
//
// Paths given to the file helpers are relative to the root. Failures to build
// the tree throw std::runtime_error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalorvik::testing {

struct TripPoint {
  std::string type;  // "critical", "hot", "passive", "active"
  long long temp;    // millidegrees Celsius
};

// One temperature input of a hwmon chip: tempK_input, and the other tempK_
// files when given.
struct HwmonInput {
  int k;
  long long input;         // millidegrees Celsius
  std::string label = {};  // none when empty
  std::optional<long long> max = std::nullopt, crit = std::nullopt;
};

class SysfsTree {
 public:
  SysfsTree();
  ~SysfsTree();
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;

  const std::string& Root() const { return root_; }

  // devices/virtual/thermal/thermal_zone<n> with type, temp, mode and
  // trip_point_<k>_type/_temp in the order given, and its class/thermal link.
  // A non-empty `acpiPath` adds a `device` link to an ACPI node LNXTHERM:<nn>
  // whose `path` file holds it (and the node's bus/acpi/devices link).
  void AddZone(int n, const std::string& type, long long temp, const std::vector<TripPoint>& trips = {},
               const std::string& acpiPath = "");

  // Cooling device <n> of type "Processor" whose `device` link reaches an
  // ACPI processor node with `acpiPath`.
  void AddProcessor(int n, const std::string& acpiPath);
  // Cooling device <n> of type "Fan" whose `device` link reaches the platform
  // device PNP0C0B:<nn>, whose `firmware_node` reaches the ACPI node with `acpiPath`.
  void AddFan(int n, const std::string& acpiPath);
  // Cooling device <n> of any type; an empty `acpiPath` gives it no `device` link.
  void AddCoolingDevice(int n, const std::string& type, const std::string& acpiPath);

  // A hwmon chip as the kernel registers one below its device:
  // devices/<parent>/hwmon<n> with `name` and the inputs' files, and
  // class/hwmon/hwmon<n> linking to it. `parent` is "platform/coretemp.0/hwmon"
  // for a bus device, "…/nvme/nvme0" below a class device.
  void AddHwmon(int n, const std::string& name, const std::string& parent, const std::vector<HwmonInput>& inputs);
  // Intel's coretemp chip as hwmon<n> below platform/coretemp.0: "Package id 0"
  // at 45 and "Core 0" at 43 °C, each with max 80 and crit 100.
  void AddCoretemp(int n);
  // Relative path of chip <n>'s directory (after AddHwmon).
  std::string HwmonDir(int n) const;
  // Takes chip <n> away, its class link first, as its driver's unloading does.
  void RemoveHwmon(int n);

  // Binds cooling device `device` to trip point `trip` of zone `zone`: the
  // zone's next cdev<k> link (k counts bindings) and cdev<k>_trip_point.
  void Bind(int zone, int device, int trip);

  // Relative paths of a zone's and a cooling device's directory.
  static std::string ZoneDir(int n);
  static std::string CoolingDeviceDir(int n);

  // Takes the zone's directory and class link away, and puts them back as a
  // new directory with the same contents, as unregistering and registering
  // the zone device again does.
  void RemoveZone(int n);
  void RestoreZone(int n);

  // Writes `contents` exactly as given (no newline added), creating folders.
  void WriteFile(const std::string& path, const std::string& contents);
  // A zone's value file, e.g. SetZoneFile(0, "temp", "45500\n").
  void SetZoneFile(int n, const std::string& file, const std::string& contents);
  void RemoveFile(const std::string& path);
  // A relative symlink at `path` pointing at `target`, replacing what was there.
  void Symlink(const std::string& path, const std::string& target);

 private:
  std::string root_;
  std::string stash_;                 // where removed zones wait
  std::string base_;                  // the temporary directory holding both
  std::map<int, int> bindings_;       // bindings made so far, per zone number
  std::map<int, std::string> hwmon_;  // chip directories, per hwmon number
};

}  // namespace kalorvik::testing
