// The kernel's thermal sensors in sysfs as a namespace of thermal zones and
// the cooling devices bound to their trip points. The zones are one kind of
// sensor, chosen at each walk: the ACPI zones; without any, the CPU's thermal
// zones; without those, the CPU's hwmon chips. The CPU's sensors are looked
// for again when they go, and a tree without any sensor is looked at again
// as the walk is repeated, at most once every 2 s.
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
#include "kept_directories.h"
#include "namespace_backend.h"
#include "platform_clock.h"
#include "sensor_lookout.h"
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
    for (const Kind kind : {Kind::CpuZone, Kind::HwmonChip})
      lookouts_.emplace(kind, std::make_unique<SensorLookout>(*sources_[kind]));
  }

  APIRET ListObjects(ULONG type, std::vector<HACPI>& objects) override {
    if (type != ACPI_TYPE_THERMAL_ZONE && type != ACPI_TYPE_ANY) return ACPI_RC_OK;
    CheckRoot();
    // Nothing was there a moment ago: the repeated walk looks again later.
    if (emptyLook_ && clock::Now() - *emptyLook_ < kLookAgainMilliseconds) return ACPI_RC_ABSENT;
    emptyLook_.reset();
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
      if (const auto lookout = lookouts_.find(kind); lookout != lookouts_.end()) lookout->second->Listed(listing);
      for (int number : listing.numbers) objects.push_back(HandleOf(kind, number));
      return ACPI_RC_OK;
    }
    // A module loaded late brings its sensor later.
    static std::set<std::string> saidFor;
    if (saidFor.insert(root_).second)
      CrtMessage(
          "no ACPI thermal zone, CPU thermal zone or CPU hwmon chip in %s or %s; looking again every %llu "
          "seconds",
          CrtShownText(classDir.c_str()).c_str(), CrtShownText((root_ + "/class/hwmon").c_str()).c_str(),
          static_cast<unsigned long long>(kLookAgainMilliseconds / 1000));
    emptyLook_ = clock::Now();
    return ACPI_RC_ABSENT;
  }

  APIRET Evaluate(HACPI object, std::string_view name, ObjectValue& value) override {
    const auto node = NodeOf(object);
    if (!node) return ACPI_RC_BAD_ARGUMENT;
    if (node->first == Kind::CoolingDevice) return ACPI_RC_ABSENT;
    CheckRoot();
    ZoneSource& source = *sources_[node->first];
    const auto lookout = lookouts_.find(node->first);
    if (lookout == lookouts_.end()) return Answer(source.Evaluate(root_, node->second, name), value);
    // The CPU's sensor: read where it is now; a value it no longer gives
    // may mean that it went.
    SensorLookout& watch = *lookout->second;
    ZoneObject answer = source.Evaluate(root_, watch.Where(node->second), name);
    if (ValueNamed(name) && watch.Answered(root_, node->second, answer.kind != ZoneObject::Kind::Absent)) {
      answer = source.Evaluate(root_, watch.Where(node->second), name);
      watch.Answered(root_, node->second, answer.kind != ZoneObject::Kind::Absent);
    }
    return Answer(answer, value);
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
  APIRET Answer(const ZoneObject& answer, ObjectValue& value) {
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

  // Another tree named in the environment: nothing learnt of the old one holds.
  void CheckRoot() {
    const std::string_view root = Root();
    if (root == root_) return;
    for (auto& [kind, source] : sources_) source->Forget();
    for (auto& [kind, lookout] : lookouts_) lookout->Forget();
    emptyLook_.reset();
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
  std::map<Kind, std::unique_ptr<SensorLookout>> lookouts_;  // the CPU's kinds
  std::optional<std::uint64_t> emptyLook_;                   // when a walk last found no sensor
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
