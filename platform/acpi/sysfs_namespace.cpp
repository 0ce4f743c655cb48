// The kernel's thermal sensors in sysfs as a namespace of thermal zones and
// the cooling devices bound to their trip points. The zones are one kind of
// sensor, chosen at each walk: the ACPI zones; without any, the CPU's thermal
// zones; without those, the CPU's hwmon chips.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crt.h"
#include "namespace_backend.h"
#include "sysfs_names.h"
#include "zone_source.h"

namespace kalorvik::acpi {
namespace {

// Zones are named by their source, so that a handle stays the same kind of
// sensor for the whole run.
enum class Kind { AcpiZone, CpuZone, HwmonChip, CoolingDevice };

constexpr HACPI kFirstHandle = 0x00010000;

// The tree's root as the environment names it now, without trailing slashes.
std::string_view Root() {
  const char* root = std::getenv("KALORVIK_SYSFS_ROOT");
  std::string_view path = (root && *root) ? root : "/sys";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// What the program should know about the tree, each thing said once. A
// tree's paths, names and types are any bytes: they come in shown.
void Note(const std::string& line) {
  static std::set<std::string> said;
  if (!said.insert(line).second) return;
  CrtMessage("%s", line.c_str());
}

class Sysfs final : public Namespace {
 public:
  Sysfs() {
    sources_[Kind::AcpiZone] = MakeAcpiZones();
    sources_[Kind::CpuZone] = MakeCpuZones();
    sources_[Kind::HwmonChip] = MakeHwmonChips();
  }

  APIRET ListObjects(ULONG type, std::vector<HACPI>& objects) override {
    if (type != ACPI_TYPE_THERMAL_ZONE && type != ACPI_TYPE_ANY) return ACPI_RC_OK;
    CheckRoot();
    const std::string classDir = root_ + "/class/thermal";
    for (const Kind kind : {Kind::AcpiZone, Kind::CpuZone, Kind::HwmonChip}) {
      const Listing listing = sources_[kind]->List(root_);
      // Most virtual machines and many desktops have no ACPI zone, and a
      // mistyped KALORVIK_SYSFS_ROOT looks the same from the program's side.
      // The walk fails while the tree cannot be read, so it is walked again.
      if (listing.error != 0) {
        Note("cannot read " + CrtShownText(listing.failedPath.c_str()) + ": " + std::strerror(listing.error));
        return ACPI_RC_UNREADABLE;
      }
      if (listing.numbers.empty()) continue;
      if (kind != Kind::AcpiZone) {
        std::string names;
        for (const std::string& name : listing.names) names += (names.empty() ? "" : ", ") + CrtShownText(name.c_str());
        Note("no ACPI thermal zone in " + CrtShownText(classDir.c_str()) + "; reading " + names + " instead");
      }
      for (int number : listing.numbers) objects.push_back(HandleOf(kind, number));
      return ACPI_RC_OK;
    }
    Note("no ACPI thermal zone in " + CrtShownText(classDir.c_str()));
    return ACPI_RC_OK;
  }

  APIRET Evaluate(HACPI object, std::string_view name, ObjectValue& value) override {
    const auto node = NodeOf(object);
    if (!node) return ACPI_RC_BAD_ARGUMENT;
    if (node->first == Kind::CoolingDevice) return ACPI_RC_ABSENT;
    CheckRoot();
    const ZoneObject answer = sources_[node->first]->Evaluate(root_, node->second, name);
    switch (answer.kind) {
      case ZoneObject::Kind::Absent:
        return ACPI_RC_ABSENT;
      case ZoneObject::Kind::Integer:
        value.isPackage = false;
        value.integer = answer.integer;
        return ACPI_RC_OK;
      case ZoneObject::Kind::Devices:
        value.isPackage = true;
        value.elements.clear();
        for (int device : answer.devices) value.elements.push_back(HandleOf(Kind::CoolingDevice, device));
        return ACPI_RC_OK;
    }
    return ACPI_RC_ABSENT;
  }

  APIRET Name(HACPI object, NameSegment& segment) override {
    const auto node = NodeOf(object);
    if (!node) return ACPI_RC_BAD_ARGUMENT;
    CheckRoot();
    if (node->first != Kind::CoolingDevice) {
      segment = sources_[node->first]->Name(root_, node->second);
      return ACPI_RC_OK;
    }
    const auto named = AcpiNameOf(root_ + "/class/thermal/cooling_device" + std::to_string(node->second));
    segment = named ? *named : NumberedName('C', 'D', node->second);
    return ACPI_RC_OK;
  }

 private:
  // Another tree named in the environment: nothing learnt of the old one holds.
  void CheckRoot() {
    const std::string_view root = Root();
    if (root == root_) return;
    for (auto& [kind, source] : sources_) source->Forget();
    root_ = root;
  }

  // A handle stands for a zone, chip or cooling-device number, whatever is there now.
  HACPI HandleOf(Kind kind, int number) {
    const auto key = std::make_pair(kind, number);
    const auto found = handles_.find(key);
    if (found != handles_.end()) return found->second;
    const HACPI handle = kFirstHandle + static_cast<HACPI>(nodes_.size());
    nodes_.push_back(key);
    handles_.emplace(key, handle);
    return handle;
  }

  std::optional<std::pair<Kind, int>> NodeOf(HACPI handle) const {
    if (handle < kFirstHandle || handle - kFirstHandle >= nodes_.size()) return std::nullopt;
    return nodes_[handle - kFirstHandle];
  }

  std::map<Kind, std::unique_ptr<ZoneSource>> sources_;
  std::vector<std::pair<Kind, int>> nodes_;
  std::map<std::pair<Kind, int>, HACPI> handles_;
  std::string root_;  // the tree the sources learnt from
};

}  // namespace

Namespace& SysfsNamespace() {
  static Sysfs sysfs;
  return sysfs;
}

}  // namespace kalorvik::acpi
