// The kernel's ACPI thermal zones in sysfs, as a namespace of thermal zones
// and the cooling devices their trip points are bound to.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "namespace_backend.h"
#include "sysfs_files.h"

namespace kalorvik::acpi {
namespace {

enum class Kind { Zone, CoolingDevice };

constexpr HACPI kFirstHandle = 0x00010000;
constexpr int kMaxTrips = 64;              // well above what the kernel registers
constexpr long long kAbsoluteZero = -273150;  // millidegrees Celsius

std::string Root() {
  const char* root = std::getenv("KALORVIK_SYSFS_ROOT");
  std::string path = (root && *root) ? root : "/sys";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "thermal_zone12" -> 12 for the given prefix; nothing for anything else.
std::optional<int> NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  int number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

std::string Basename(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Millidegrees Celsius to tenths of kelvin, rounding half away from zero.
std::optional<std::uint64_t> TenthsOfKelvin(const std::string& path) {
  const auto milli = ReadIntegerFile(path, kAbsoluteZero, INT_MAX);
  if (!milli) return std::nullopt;
  long long tenths = *milli / 100;
  const long long rest = *milli % 100;
  if (rest >= 50) ++tenths;
  if (rest <= -50) --tenths;
  return static_cast<std::uint64_t>(tenths + 2732);
}

// The last segment of an ACPI path such as "\_TZ_.THM0", padded to four.
std::optional<NameSegment> SegmentOfPath(const std::string& path) {
  std::size_t start = path.find_last_of(".\\^");
  start = start == std::string::npos ? 0 : start + 1;
  const std::string last = path.substr(start);
  if (last.empty() || last.size() > 4) return std::nullopt;
  NameSegment segment{'_', '_', '_', '_'};
  for (std::size_t i = 0; i < last.size(); ++i) {
    const char c = last[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
    segment[i] = c;
  }
  return segment;
}

// Most virtual machines and many desktops have no ACPI zone, and a mistyped
// KALORVIK_SYSFS_ROOT looks the same from the program's side: say once why
// every reading is 0.0. The walk repeats while the tree cannot be read.
void NoteOnce(const std::string& classDir, int error) {
  static bool noted = false;
  if (noted) return;
  noted = true;
  if (error != 0)
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program_invocation_short_name, classDir.c_str(),
                 std::strerror(error));
  else
    std::fprintf(stderr, "%s: no ACPI thermal zone in %s\n", program_invocation_short_name, classDir.c_str());
}

NameSegment NumberedName(char letter, char second, int number) {
  auto digit = [number](int place) { return static_cast<char>('0' + number / place % 10); };
  if (number < 100) return {letter, second, digit(10), digit(1)};
  return {letter, digit(100), digit(10), digit(1)};
}

class Sysfs final : public Namespace {
 public:
  APIRET ListObjects(ULONG type, std::vector<HACPI>& objects) override {
    if (type != ACPI_TYPE_THERMAL_ZONE && type != ACPI_TYPE_ANY) return ACPI_RC_OK;
    const std::string root = Root();
    const std::string classDir = root + "/class/thermal";
    DIR* dir = ::opendir(classDir.c_str());
    if (!dir) {
      // A machine without thermal zones has no class/thermal at all.
      const int error = errno;
      struct stat info;
      const bool rootThere = ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      const bool noZones = error == ENOENT && rootThere;
      NoteOnce(classDir, noZones ? 0 : error);
      return noZones ? ACPI_RC_OK : ACPI_RC_UNREADABLE;
    }
    std::vector<int> zones;
    while (const dirent* entry = ::readdir(dir)) {
      const auto number = NumberAfter(entry->d_name, "thermal_zone");
      if (number && IsAcpiZone(classDir + "/" + entry->d_name)) zones.push_back(*number);
    }
    ::closedir(dir);
    if (zones.empty()) NoteOnce(classDir, 0);
    std::sort(zones.begin(), zones.end());
    for (int zone : zones) objects.push_back(HandleOf(Kind::Zone, zone));
    return ACPI_RC_OK;
  }

  APIRET Evaluate(HACPI object, std::string_view name, ObjectValue& value) override {
    const auto node = NodeOf(object);
    if (!node) return ACPI_RC_BAD_ARGUMENT;
    if (node->first != Kind::Zone) return ACPI_RC_ABSENT;
    const std::string zone = ZoneDir(node->second);
    // The number may have been given to a zone of another driver meanwhile.
    if (!IsAcpiZone(zone)) return ACPI_RC_ABSENT;

    std::optional<std::uint64_t> tenths;
    if (name == "_TMP") tenths = TenthsOfKelvin(zone + "/temp");
    else if (name == "_CRT") tenths = TripTemperature(zone, "critical");
    else if (name == "_PSV") tenths = TripTemperature(zone, "passive");
    else if (name == "_AC0") tenths = TripTemperature(zone, "active");
    else if (name == "_PSL") return BoundDevices(zone, "passive", value);
    else if (name == "_AL0") return BoundDevices(zone, "active", value);
    if (!tenths) return ACPI_RC_ABSENT;
    value.isPackage = false;
    value.integer = *tenths;
    return ACPI_RC_OK;
  }

  APIRET Name(HACPI object, NameSegment& segment) override {
    const auto node = NodeOf(object);
    if (!node) return ACPI_RC_BAD_ARGUMENT;
    const bool zone = node->first == Kind::Zone;
    const std::string dir = zone ? ZoneDir(node->second) : CoolingDeviceDir(node->second);
    std::optional<NameSegment> named;
    for (const char* link : {"/device/path", "/device/firmware_node/path"}) {
      if (const auto path = ReadValueFile(dir + link)) {
        named = SegmentOfPath(*path);
        break;
      }
    }
    segment = named ? *named : zone ? NumberedName('T', 'Z', node->second) : NumberedName('C', 'D', node->second);
    return ACPI_RC_OK;
  }

 private:
  static std::string ZoneDir(int n) { return Root() + "/class/thermal/thermal_zone" + std::to_string(n); }
  static std::string CoolingDeviceDir(int n) { return Root() + "/class/thermal/cooling_device" + std::to_string(n); }

  static bool IsAcpiZone(const std::string& dir) {
    const auto type = ReadValueFile(dir + "/type");
    return type && *type == "acpitz";
  }

  // Index of the first trip point of this type.
  static std::optional<int> FindTrip(const std::string& zone, const char* type) {
    for (int k = 0; k < kMaxTrips; ++k) {
      int error = 0;
      const auto text = ReadValueFile(zone + "/trip_point_" + std::to_string(k) + "_type", &error);
      if (text && *text == type) return k;
      if (!text && error == ENOENT) break;  // the kernel numbers them without gaps
    }
    return std::nullopt;
  }

  static std::optional<std::uint64_t> TripTemperature(const std::string& zone, const char* type) {
    const auto trip = FindTrip(zone, type);
    if (!trip) return std::nullopt;
    return TenthsOfKelvin(zone + "/trip_point_" + std::to_string(*trip) + "_temp");
  }

  // The cooling devices bound to the zone's trip of this type, in
  // cooling-device number order (the firmware's), not binding order.
  APIRET BoundDevices(const std::string& zone, const char* type, ObjectValue& value) {
    const auto trip = FindTrip(zone, type);
    if (!trip) return ACPI_RC_ABSENT;
    DIR* dir = ::opendir(zone.c_str());
    if (!dir) return ACPI_RC_ABSENT;
    std::vector<int> devices;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (!NumberAfter(name, "cdev")) continue;
      const auto bound = ReadIntegerFile(zone + "/" + name + "_trip_point", INT_MIN, INT_MAX);
      if (!bound || *bound != *trip) continue;
      char target[PATH_MAX];
      const ssize_t length = ::readlink((zone + "/" + name).c_str(), target, sizeof target - 1);
      if (length <= 0) continue;
      if (const auto device = NumberAfter(Basename(std::string(target, static_cast<std::size_t>(length))), "cooling_device"))
        devices.push_back(*device);
    }
    ::closedir(dir);
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    value.isPackage = true;
    value.elements.clear();
    for (int device : devices) value.elements.push_back(HandleOf(Kind::CoolingDevice, device));
    return ACPI_RC_OK;
  }

  // A handle stands for a zone or cooling-device number, whatever is there now.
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

  std::vector<std::pair<Kind, int>> nodes_;
  std::map<std::pair<Kind, int>, HACPI> handles_;
};

}  // namespace

Namespace& SysfsNamespace() {
  static Sysfs sysfs;
  return sysfs;
}

}  // namespace kalorvik::acpi
