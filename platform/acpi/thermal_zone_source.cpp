#include "thermal_zone_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "sysfs_files.h"
#include "sysfs_names.h"

namespace kalorvik::acpi {
namespace {

constexpr int kMaxTrips = 64;                                                 // well above what the kernel registers
constexpr std::string_view kTripTypes[] = {"critical", "passive", "active"};  // kCritical .. kActive

}  // namespace

bool NeverAZone(int error) {
  // Gone or dangling, a link that loops, an entry that is no directory, a
  // type that is one: reading again will not change it. Anything else
  // (EACCES, EMFILE, EIO, ...) might pass.
  return error == ENOENT || error == ELOOP || error == ENOTDIR || error == EISDIR;
}

std::string ThermalZoneSource::PathOf(const std::string& root, int number) const {
  return root + "/class/thermal/thermal_zone" + std::to_string(number);
}

bool ThermalZoneSource::Learn(int dir, Layout& layout) const {
  ValueText text;
  if (!ReadValueAt(dir, "type", text) || !Accepts(text.View())) return false;
  layout.files[kTemp] = "temp";
  // The kernel numbers trip points without gaps; the first of each type counts.
  for (int k = 0; k < kMaxTrips; ++k) {
    const std::string prefix = "trip_point_" + std::to_string(k);
    int error = 0;
    if (!ReadValueAt(dir, (prefix + "_type").c_str(), text, &error)) {
      if (error == ENOENT) break;
      if (error != 0) layout.complete = false;
      continue;
    }
    for (int v = kCritical; v <= kActive; ++v) {
      if (layout.index[v] < 0 && text.View() == kTripTypes[v - kCritical]) {
        layout.index[v] = k;
        layout.files[v] = prefix + "_temp";
      }
    }
  }
  return true;
}

Listing ThermalZoneSource::List(const std::string& root) {
  Listing listing;
  const std::string classDir = root + "/class/thermal";
  std::vector<std::string> entries;
  if (const int error = ListDirectory(AT_FDCWD, classDir.c_str(), entries)) {
    // A machine without thermal zones has no class/thermal at all.
    struct stat info;
    const bool rootThere = ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (error != ENOENT || !rootThere) {
      listing.error = error;
      listing.failedPath = classDir;
    }
    return listing;
  }
  std::vector<std::pair<int, std::string>> zones;  // number, type
  for (const std::string& entry : entries) {
    const auto number = NumberAfter(entry, "thermal_zone");
    if (!number) continue;
    const std::string typePath = classDir + "/" + entry + "/type";
    int error = 0;
    const auto type = ReadValueFile(typePath, &error);
    // Unknown, it might be any kind of zone: the walk cannot tell yet.
    if (!type && error != 0 && !NeverAZone(error)) {
      listing.error = error;
      listing.failedPath = typePath;
      return listing;
    }
    if (type && Accepts(*type)) zones.emplace_back(*number, *type);
  }
  std::sort(zones.begin(), zones.end());
  for (auto& [number, type] : zones) {
    listing.numbers.push_back(number);
    listing.names.push_back("thermal_zone" + std::to_string(number) + " (" + type + ")");
    listing.kinds.push_back(std::move(type));
  }
  return listing;
}

ZoneObject ThermalZoneSource::Evaluate(const std::string& root, int number, std::string_view name) {
  if (name == "_PSL") return BoundDevices(root, number, kPassive);
  if (name == "_AL0") return BoundDevices(root, number, kActive);
  const auto which = ValueNamed(name);
  if (!which) return {};
  const auto milli = directories_.Read(root, number, *which);
  if (*which != kTemp && milli == 0 && ZeroTripIsUnset()) return {};
  return TemperatureObject(milli);
}

// The cooling devices bound to the zone's trip of this type, in
// cooling-device number order (the firmware's), not binding order. Read only
// at discovery: everything afresh.
ZoneObject ThermalZoneSource::BoundDevices(const std::string& root, int number, Value trip) {
  ZoneObject object;
  const OpenDirectory zone = Resolve(*this, root, number);
  if (!zone || zone.layout.index[trip] < 0) return object;
  if (ZeroTripIsUnset() && ReadIntegerAt(zone.fd, zone.layout.files[trip].c_str(), LLONG_MIN, LLONG_MAX) == 0)
    return object;
  std::vector<std::string> entries;
  if (ListDirectory(zone.fd, ".", entries) != 0) return object;
  const std::string classDir = root + "/class/thermal/";
  for (const std::string& entry : entries) {
    if (!NumberAfter(entry, "cdev")) continue;
    const auto bound = ReadIntegerAt(zone.fd, (entry + "_trip_point").c_str(), INT_MIN, INT_MAX);
    if (!bound || *bound != zone.layout.index[trip]) continue;
    // The link names a cooling device of this tree, and reaches it.
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(zone.fd, entry.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string_view base = Basename(std::string_view(target, static_cast<std::size_t>(length)));
    const auto device = NumberAfter(base, "cooling_device");
    struct stat linked, registered;
    if (!device || ::fstatat(zone.fd, entry.c_str(), &linked, 0) != 0 ||
        ::stat((classDir + std::string(base)).c_str(), &registered) != 0 || linked.st_dev != registered.st_dev ||
        linked.st_ino != registered.st_ino)
      continue;
    object.devices.push_back(*device);
  }
  std::sort(object.devices.begin(), object.devices.end());
  object.devices.erase(std::unique(object.devices.begin(), object.devices.end()), object.devices.end());
  object.kind = ZoneObject::Kind::Devices;
  return object;
}

}  // namespace kalorvik::acpi
