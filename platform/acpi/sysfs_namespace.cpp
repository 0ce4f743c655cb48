// The kernel's ACPI thermal zones in sysfs, as a namespace of thermal zones
// and the cooling devices their trip points are bound to.
#include <dirent.h>
#include <fcntl.h>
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

// The tree's root as the environment names it now, without trailing slashes.
std::string_view RootView() {
  const char* root = std::getenv("KALORVIK_SYSFS_ROOT");
  std::string_view path = (root && *root) ? root : "/sys";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string Root() { return std::string(RootView()); }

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
std::optional<std::uint64_t> TenthsOfKelvin(std::optional<long long> milli) {
  if (!milli || *milli < kAbsoluteZero || *milli > INT_MAX) return std::nullopt;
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

  ~Sysfs() override { ForgetZones(); }

  APIRET Evaluate(HACPI object, std::string_view name, ObjectValue& value) override {
    const auto node = NodeOf(object);
    if (!node) return ACPI_RC_BAD_ARGUMENT;
    if (node->first != Kind::Zone) return ACPI_RC_ABSENT;

    std::optional<std::uint64_t> tenths;
    if (name == "_TMP") tenths = ZoneTemperature(object, kTemp);
    else if (name == "_CRT") tenths = ZoneTemperature(object, kCritical);
    else if (name == "_PSV") tenths = ZoneTemperature(object, kPassive);
    else if (name == "_AC0") tenths = ZoneTemperature(object, kActive);
    else if (name == "_PSL" || name == "_AL0") {
      // Only read at discovery: everything afresh by path.
      const std::string zone = ZoneDir(node->second);
      // The number may have been given to a zone of another driver meanwhile.
      if (!IsAcpiZone(zone)) return ACPI_RC_ABSENT;
      return BoundDevices(zone, name == "_PSL" ? "passive" : "active", value);
    }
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
  // What a zone's value is read from: its temperature, or a trip point.
  enum Value { kTemp, kCritical, kPassive, kActive };
  static constexpr const char* kTripTypes[] = {"critical", "passive", "active"};

  // A zone's directory, open, with what the kernel fixes for the lifetime of
  // the zone device: its type and which trip point is which. Unregistering
  // the zone removes the directory (and a descriptor of a removed directory
  // finds nothing in it); registering again makes a new one.
  struct ZoneFiles {
    int dir = -1;
    std::string path;     // the class link it was opened through
    bool acpi = false;
    int trips[3] = {-1, -1, -1};  // trip point numbers of kTripTypes, -1 for none
    bool settled = false;  // every type file read: the layout holds until the directory goes
  };

  // A value of zone `object`, its file read afresh. The cached directory is
  // resolved again by path once when reading through it fails.
  std::optional<std::uint64_t> ZoneTemperature(HACPI object, Value which) {
    CheckRoot();
    ZoneFiles& zone = zones_[object - kFirstHandle];
    const int number = nodes_[object - kFirstHandle].second;
    bool fresh = false;
    if (zone.dir >= 0 && !zone.settled) Forget(zone);  // learnt from a failed read: learn again
    if (zone.dir < 0) {
      if (!Resolve(zone, number)) return std::nullopt;
      fresh = true;
    }
    for (;;) {
      const int trip = which == kTemp ? -1 : zone.trips[which - kCritical];
      if (!zone.acpi || (which != kTemp && trip < 0)) {
        // Absent for as long as this directory lives.
        struct stat info;
        if (fresh || ::fstatat(zone.dir, "type", &info, 0) == 0) return std::nullopt;
      } else {
        char tripName[32];
        if (trip >= 0) std::snprintf(tripName, sizeof tripName, "trip_point_%d_temp", trip);
        ValueText text;
        int error = 0;
        if (ReadValueAt(zone.dir, trip >= 0 ? tripName : "temp", zone.path.c_str(), text, &error))
          return TenthsOfKelvin(ParseInteger(text.View()));
        // Bad contents are the file's answer; a failure may be a stale directory.
        if (error == 0 || fresh) return std::nullopt;
      }
      Forget(zone);
      if (!Resolve(zone, number)) return std::nullopt;
      fresh = true;
    }
  }

  // Opens the zone's directory by path and learns its type and trip layout.
  bool Resolve(ZoneFiles& zone, int number) {
    char path[PATH_MAX];
    const int length = std::snprintf(path, sizeof path, "%.*s/class/thermal/thermal_zone%d",
                                     static_cast<int>(root_.size()), root_.data(), number);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) return false;
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    zone.dir = dir;
    zone.path = path;
    ValueText text;
    int error = 0;
    zone.acpi = ReadValueAt(dir, "type", path, text, &error) && text.View() == "acpitz";
    zone.settled = error == 0;
    if (!zone.acpi) return true;
    for (int k = 0; k < kMaxTrips; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "trip_point_%d_type", k);
      if (!ReadValueAt(dir, name, path, text, &error)) {
        if (error == ENOENT) break;  // the kernel numbers them without gaps
        if (error != 0) zone.settled = false;
        continue;
      }
      for (int t = 0; t < 3; ++t)
        if (zone.trips[t] < 0 && text.View() == kTripTypes[t]) zone.trips[t] = k;
    }
    return true;
  }

  static void Forget(ZoneFiles& zone) {
    if (zone.dir >= 0) ::close(zone.dir);
    zone = ZoneFiles{};
  }

  void ForgetZones() {
    for (ZoneFiles& zone : zones_) Forget(zone);
  }

  // Another tree named in the environment: nothing learnt of the old one holds.
  void CheckRoot() {
    const std::string_view root = RootView();
    if (root == root_) return;
    ForgetZones();
    root_ = root;
  }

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
    zones_.emplace_back();
    handles_.emplace(key, handle);
    return handle;
  }

  std::optional<std::pair<Kind, int>> NodeOf(HACPI handle) const {
    if (handle < kFirstHandle || handle - kFirstHandle >= nodes_.size()) return std::nullopt;
    return nodes_[handle - kFirstHandle];
  }

  std::vector<std::pair<Kind, int>> nodes_;
  std::vector<ZoneFiles> zones_;  // beside nodes_; used for zones only
  std::string root_;              // the tree zones_ was learnt from
  std::map<std::pair<Kind, int>, HACPI> handles_;
};

}  // namespace

Namespace& SysfsNamespace() {
  static Sysfs sysfs;
  return sysfs;
}

}  // namespace kalorvik::acpi
