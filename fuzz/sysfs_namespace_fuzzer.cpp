// The sysfs namespace over arbitrary file contents: the input rewrites the
// value files and links of a small kernel-like tree of two thermal zones and
// a hwmon chip (types, names, trip points and inputs by registering them
// anew, or only the values in place), then every zone is walked, named and
// evaluated through the entry points, and each answer is checked against
// what the files say, worked out here independently: the ACPI zones, or
// without them the CPU's zones, or without those the CPU's chip.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "acpi_library.h"
#include "cpu_sensor_names.h"
#include "platform_clock.h"
#include "sensor_lookout.h"
#include "sysfs_read_faults.h"
#include "sysfs_tree.h"

namespace {

using kalorvik::acpi::kCpuHwmonChips;
using kalorvik::acpi::kCpuZoneTypeParts;
using kalorvik::acpi::kCpuZoneTypes;
using kalorvik::testing::SysfsTree;

constexpr int kTrips = 4;
constexpr int kChip = 3;    // hwmon3
constexpr int kInputs = 2;  // temp1 and temp2
const char kChipParent[] = "platform/coretemp.0/hwmon";
constexpr int kBindings = 2;
// Bytes past the stated capacity. They are filled with kFill like the rest of the area, so a
// library write beyond what it was offered shows up as a changed byte.
constexpr std::size_t kGuard = 32;
constexpr unsigned char kFill = 0xA5;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "sysfs_namespace_fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}
void Check(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) Fail(what, detail);
}

// Each input comes 2 s after the one before on the platform's clock, so that
// every walk looks at the tree: one without a sensor is otherwise looked at
// again only 2 s after.
class InputClock final : public kalorvik::clock::Backend {
 public:
  std::uint64_t Now() override { return now; }
  void Sleep(std::uint32_t ms) override { now += ms; }
  bool Wait(kalorvik::clock::WaitSet&) override { return false; }
  std::uint64_t now = 0;
};
InputClock inputClock;

// One tree for the whole run, removed again at exit.
SysfsTree& Tree() {
  static SysfsTree tree;
  static const bool built = [] {
    tree.AddZone(0, "acpitz", 45000, {{"critical", 100000}, {"hot", 95000}, {"passive", 85000}, {"active", 70000}},
                 "\\_TZ_.THM0");
    tree.AddZone(1, "acpitz", 40000, {}, "");
    tree.AddProcessor(0, "\\_SB_.CPUS.C000");
    tree.AddFan(2, "\\_SB_.FAN0");
    tree.Bind(0, 0, 2);
    tree.Bind(0, 2, 3);
    tree.AddHwmon(kChip, "coretemp", kChipParent, {{1, 45000, "Package id 0", 80000, 100000}});
    setenv("KALORVIK_SYSFS_ROOT", tree.Root().c_str(), 1);
    kalorvik::clock::Install(&inputClock);
    return true;
  }();
  (void)built;
  return tree;
}

// Truncates and rewrites the file in place, leaving its directory alone. Empty contents leave an
// empty file, which counts as no value. A file that is missing gets created, so callers must skip
// attributes the device is not meant to have.
void Write(const std::string& relative, const std::string& contents) {
  const std::string path = Tree().Root() + "/" + relative;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write", path);
  if (!contents.empty() && std::fwrite(contents.data(), 1, contents.size(), f) != contents.size()) Fail("short write");
  std::fclose(f);
}

// The result is ignored on purpose: the link may already be gone from an earlier input.
void Remove(const std::string& relative) {
  std::remove((Tree().Root() + "/" + relative).c_str());
}

// What the library should make of a value file: trailing white space gone,
// nothing when empty or longer than a value can be.
std::optional<std::string> Value(const std::optional<std::string>& file) {
  // Inputs write up to 300 bytes, so files past the 256 byte limit do come up.
  if (!file || file->size() > 256) return std::nullopt;
  // strchr also matches the terminator of its set, so a trailing NUL byte is excluded by hand
  // below and stays part of the value.
  std::string text = *file;
  while (!text.empty() && std::strchr("\n \t\r", text.back()) && text.back() != '\0') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

// A decimal integer, optionally negative, and nothing else, within [low, high].
std::optional<long long> Integer(const std::optional<std::string>& file, long long low, long long high) {
  const auto text = Value(file);
  if (!text) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if ((*text)[0] == '-') {
    negative = true;
    i = 1;
  }
  if (i == text->size()) return std::nullopt;
  // The wide type lets digits pile up past 64 bits before the range is judged. Stopping at 2^64
  // keeps the next multiplication by ten far from overflowing, however many digits follow.
  __int128 value = 0;
  for (; i < text->size(); ++i) {
    const char c = (*text)[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > (static_cast<__int128>(1) << 64)) return std::nullopt;
  }
  // The sign is applied before the 64-bit check, so -9223372036854775808 is accepted although its
  // magnitude alone would not fit.
  if (negative) value = -value;
  if (value < INT64_MIN || value > INT64_MAX) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return static_cast<long long>(value);
}

// Millidegrees Celsius to tenths of a kelvin: 45000 gives 450 + 2732 = 3182, and -50 rounds to -1
// and gives 2731. The lower limit -273150 rounds to -2732 and gives exactly 0, so the unsigned
// result cannot wrap.
std::optional<std::uint64_t> Tenths(const std::optional<std::string>& file) {
  const auto milli = Integer(file, -273150, 2147483647);
  if (!milli) return std::nullopt;
  // Nearest tenth of a degree, halves away from zero, then kelvin.
  const long long magnitude = *milli < 0 ? -*milli : *milli;
  long long tenths = (magnitude + 50) / 100;
  if (*milli < 0) tenths = -tenths;
  return static_cast<std::uint64_t>(tenths + 2732);
}

// The last segment of an ACPI path, padded to four characters with underscores: "\_SB_.FAN0" gives
// "FAN0", and a last segment "TZ" gives "TZ__". An unreadable path, an empty or overlong last
// segment, or a character outside A-Z, 0-9 and underscore gives the fallback.
std::string Segment(const std::optional<std::string>& file, const std::string& fallback) {
  const auto path = Value(file);
  if (!path) return fallback;
  const auto cut = path->find_last_of(".\\^");
  const std::string last = cut == std::string::npos ? *path : path->substr(cut + 1);
  if (last.empty() || last.size() > 4) return fallback;
  for (char c : last)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return fallback;
  return last + std::string(4 - last.size(), '_');
}

// Keeps the name at four characters for a two-letter prefix: "CD" with 7 gives "CD07", with 123
// "C123", and with 1234 "C234", since only the last three digits fit. Expects n not to be
// negative.
std::string Numbered(const char* prefix, long long n) {
  char text[16];
  if (n < 100)
    std::snprintf(text, sizeof text, "%s%02lld", prefix, n);
  else
    std::snprintf(text, sizeof text, "%c%03lld", prefix[0], n % 1000);
  return text;
}

// What one input made of the tree.
struct Files {
  // The exact bytes written to each file, before any trimming; the expected answers are worked out
  // from these and not read back from the tree.
  std::optional<std::string> zone0Temp, zone0Path, zone1Type, zone1Temp, fanPath;
  std::string zone0Type = "acpitz";
  std::optional<std::string> chipName;
  // Index k stands for the kernel's temp(k+1) files; those of an input that is false here do not
  // exist.
  bool input[kInputs] = {};
  std::optional<std::string> chipInput[kInputs], chipCrit[kInputs], chipMax[kInputs];
  // Only the first `trips` entries of the two arrays below are filled.
  int trips = 0;
  std::optional<std::string> tripType[kTrips], tripTemp[kTrips];
  std::optional<std::string> bound[kBindings];
  // Empty means that the zone has no such link.
  std::string linkTarget[kBindings];
  bool tempNotReady = false;
};

// The trip of this type the library should find, or -1.
int TripOf(const Files& f, const char* type) {
  // With several trips of one type the lowest index wins. A type file without a usable value
  // compares unequal to every name.
  for (int k = 0; k < f.trips; ++k)
    if (Value(f.tripType[k]) == std::optional<std::string>(type)) return k;
  return -1;
}

// The registered cooling device a zone's cdevK link reaches, by the
// canonical number at the end of its target.
std::optional<long long> DeviceOfLink(const std::string& link, const std::string& target) {
  const auto slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = "cooling_device";
  // One to five digits must follow the prefix, so "cooling_device0123456789" is refused on length
  // alone.
  if (base.size() <= prefix.size() || base.size() > prefix.size() + 5 || base.compare(0, prefix.size(), prefix) != 0)
    return std::nullopt;
  // "cooling_device0" is a canonical name, "cooling_device00" is not.
  if (base.size() > prefix.size() + 1 && base[prefix.size()] == '0') return std::nullopt;
  long long n = 0;
  for (std::size_t i = prefix.size(); i < base.size(); ++i) {
    if (base[i] < '0' || base[i] > '9') return std::nullopt;
    n = n * 10 + (base[i] - '0');
  }
  std::error_code ec;
  const std::string registered = Tree().Root() + "/class/thermal/" + base;
  // A well-formed name is not enough: the link has to resolve to the same directory as the
  // registered device. A dangling link, such as one to the unregistered cooling_device7, sets the
  // error code and counts as no device.
  if (!std::filesystem::equivalent(Tree().Root() + "/" + link, registered, ec) || ec) return std::nullopt;
  return n;
}

// Device 0 keeps the path it was built with, while the fan's path file is rewritten by each input
// and may turn unusable, which is when CD02 applies.
std::string DeviceName(const Files& f, long long n) {
  if (n == 0) return "C000";
  if (n == 2) return Segment(f.fanPath, "CD02");
  return Numbered("CD", n);
}

// A result buffer with a guard zone behind it. `area` must stay declared before `record`, whose
// initialiser takes its address; a copy's record would still point into the original's area.
struct Buffer {
  std::vector<unsigned char> area;
  ACPIBUFFER record;
  ULONG given;
  explicit Buffer(ULONG capacity) : area(capacity + kGuard, kFill), record{capacity, area.data()}, given(capacity) {}
  // Looks from `from` to the end of the guard, so the unused part of the capacity has to be
  // unchanged as well.
  bool Untouched(std::size_t from) const {
    for (std::size_t i = from; i < area.size(); ++i)
      if (area[i] != kFill) return false;
    return true;
  }
  // Copies the bytes out, so that no typed pointer into the raw area is needed. The offset and the
  // type's size must stay within the area.
  template <typename T>
  T At(std::size_t offset) const {
    T value;
    std::memcpy(&value, area.data() + offset, sizeof value);
    return value;
  }
};

// Asks for an object's name and checks the record: four characters and a NUL, so five bytes. With
// less room the call must fail without touching buffer or capacity, and the result here is an
// empty string, which callers must not compare with a name.
std::string NameOf(HACPI object, ULONG capacity) {
  Buffer b(capacity);
  const APIRET rc = AcpiObjectName(object, ACPI_NAME_SEGMENT, &b.record);
  if (capacity < 5) {
    Check(rc != ACPI_RC_OK && b.Untouched(0) && b.record.capacity == capacity, "name written into a small buffer");
    return {};
  }
  Check(rc == ACPI_RC_OK, "name failed");
  Check(b.record.capacity == 5 && b.area[4] == '\0' && b.Untouched(5), "name record");
  return std::string(reinterpret_cast<const char*>(b.area.data()), 4);
}

// Evaluates `name` into a buffer of `capacity` bytes and checks it against
// the expected integer or package (by device names), or absence.
void Expect(HACPI zone, const char* name, ULONG capacity, const Files& f, std::optional<std::uint64_t> integer,
            std::optional<std::vector<long long>> package) {
  Buffer b(capacity);
  const APIRET rc = AcpiEvaluate(zone, name, nullptr, &b.record);
  const std::string what = std::string(name) + " capacity " + std::to_string(capacity);
  // Holds for every error, too little room included: neither the bytes nor the capacity may
  // change.
  if (rc != ACPI_RC_OK) {
    Check(b.Untouched(0) && b.record.capacity == capacity, "failed evaluation wrote", what);
  }
  // Absent differs from empty: a package without elements is still a present object and takes one
  // 16-byte record.
  if (!integer && !package) {
    Check(rc != ACPI_RC_OK, "absent object evaluated", what);
    return;
  }
  // One 16-byte record for the integer or the package head, and one more per element: a package of
  // two devices needs 48 bytes.
  const std::size_t needed = 16 * (1 + (package ? package->size() : 0));
  if (needed > capacity) {
    Check(rc == ACPI_RC_TOO_BIG, "result beyond the capacity", what);
    return;
  }
  Check(rc == ACPI_RC_OK, "present object failed", what + " rc " + std::to_string(rc));
  Check(b.record.capacity == needed && b.Untouched(needed), "result record size", what);
  if (integer) {
    Check(b.At<ULONG>(0) == ACPI_TYPE_INTEGER, "integer type", what);
    Check(b.At<std::uint64_t>(8) == *integer, "integer value",
          what + " got " + std::to_string(b.At<std::uint64_t>(8)) + " want " + std::to_string(*integer));
    return;
  }
  Check(b.At<ULONG>(0) == ACPI_TYPE_PACKAGE && b.At<ULONG>(4) == package->size(), "package count", what);
  // Elements follow the head in the same buffer, from byte 16 on; an empty package must carry a
  // null pointer.
  const auto* first = b.At<const unsigned char*>(8);
  Check(first == (package->empty() ? nullptr : b.area.data() + 16), "package elements pointer", what);
  for (std::size_t i = 0; i < package->size(); ++i) {
    const std::size_t at = 16 * (i + 1);
    Check(b.At<ULONG>(at) == ACPI_TYPE_REFERENCE, "element type", what);
    const HACPI device = b.At<HACPI>(at + 8);
    Check(device != HACPI_NONE, "element refers to nothing", what);
    // Handles cannot be predicted, so each reference is checked by the name it leads to, in the
    // order of the expected list.
    Check(NameOf(device, 5) == DeviceName(f, (*package)[i]), "element name", what + " " + NameOf(device, 5));
  }
}

// The devices expected in a zone 0 list such as _PSL. No trip of the type means no list at all,
// while a trip with nothing bound gives an empty one. With `zeroUnset` a trip at 0 counts as
// missing, but one whose temperature cannot be read does not: its list stays although its
// temperature object is absent.
std::optional<std::vector<long long>> Bound(const Files& f, const char* type, bool zeroUnset) {
  const int trip = TripOf(f, type);
  if (trip < 0) return std::nullopt;
  if (zeroUnset && Integer(f.tripTemp[trip], INT64_MIN, INT64_MAX) == 0) return std::nullopt;
  // The set sorts by device number and drops duplicates, so two links to the same fan give one
  // element.
  std::set<long long> devices;
  for (int k = 0; k < kBindings; ++k) {
    const auto bound = Integer(f.bound[k], INT32_MIN, INT32_MAX);
    if (!bound || *bound != trip || f.linkTarget[k].empty()) continue;
    if (const auto n = DeviceOfLink(SysfsTree::ZoneDir(0) + "/cdev" + std::to_string(k), f.linkTarget[k]))
      devices.insert(*n);
  }
  return std::vector<long long>(devices.begin(), devices.end());
}

// Handles in the order the walk reports them. It outlives an input, so it has to be cleared before
// each walk.
std::vector<HACPI> visited;
ULONG Visit(HACPI object, PVOID) {
  visited.push_back(object);
  return 0;
}

// Exact names are compared as written, with case. The parts are looked up in a lowered copy, so
// they match "X86"-like upper case spellings too, provided the table itself is in lower case.
bool IsCpuZoneType(const std::optional<std::string>& file) {
  const auto type = Value(file);
  if (!type) return false;
  std::string lower;
  for (char c : *type) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::string_view exact : kCpuZoneTypes)
    if (*type == exact) return true;
  for (std::string_view part : kCpuZoneTypeParts)
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

bool IsCpuChip(const std::optional<std::string>& file) {
  const auto name = Value(file);
  for (std::string_view chip : kCpuHwmonChips)
    if (name == chip) return true;
  return false;
}

// Zone 0's types: an ACPI zone, each CPU zone type, a type holding each part
// of a CPU zone's type in upper case, and a zone that is not the CPU.
const std::vector<std::string>& ZoneTypes() {
  static const std::vector<std::string> types = [] {
    std::vector<std::string> all = {"acpitz"};
    for (std::string_view exact : kCpuZoneTypes) all.emplace_back(exact);
    for (std::string_view part : kCpuZoneTypeParts) {
      std::string upper(part);
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      all.push_back(upper + "-thermal");
    }
    all.push_back("iwlwifi_1");
    return all;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  SysfsTree& tree = Tree();
  inputClock.now += kalorvik::acpi::kLookAgainMilliseconds;
  const std::string zone0 = SysfsTree::ZoneDir(0), zone1 = SysfsTree::ZoneDir(1);
  Files f;
  auto file = [&](const std::string& path) {
    std::string contents = in.ConsumeRandomLengthString(300);
    Write(path, contents);
    return std::optional<std::string>(contents);
  };

  // A zone's type and trip layout, a chip's name and inputs stay what they
  // are while its directory lives: new ones come with the device registered
  // again, a new directory. Otherwise only the values change, in place, as
  // the kernel's do. Registering anew rebuilds three directories, the most
  // costly part of an input, so one input in four does it.
  static bool registered = false;
  static Files layout;
  const bool reRegister = !registered || in.ConsumeIntegralInRange(0, 3) == 0;
  if (reRegister) {
    registered = true;
    f.zone0Type = ZoneTypes()[in.ConsumeIntegralInRange<std::size_t>(0, ZoneTypes().size() - 1)];
    tree.RemoveFile(zone0);
    tree.RemoveFile(zone1);
    tree.AddZone(0, f.zone0Type, 45000, {}, "\\_TZ_.THM0");
    tree.AddZone(1, "acpitz", 40000);
    tree.RemoveFile(tree.HwmonDir(kChip));
    std::vector<kalorvik::testing::HwmonInput> inputs;
    for (int k = 0; k < kInputs; ++k) {
      f.input[k] = in.ConsumeBool();
      if (f.input[k]) inputs.push_back({k + 1, 45000, "", 80000, 100000});
    }
    tree.AddHwmon(kChip, "coretemp", kChipParent, inputs);
  } else {
    f.zone0Type = layout.zone0Type;
    for (int k = 0; k < kInputs; ++k) f.input[k] = layout.input[k];
  }
  const std::string chip = tree.HwmonDir(kChip);

  f.zone0Temp = file(zone0 + "/temp");
  f.zone0Path = file("devices/LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:00/path");
  f.zone1Type = reRegister ? file(zone1 + "/type") : layout.zone1Type;
  f.zone1Temp = file(zone1 + "/temp");
  f.fanPath = file("devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0B:02/path");
  f.trips = reRegister ? in.ConsumeIntegralInRange(0, kTrips) : layout.trips;
  for (int k = 0; k < f.trips; ++k) {
    const std::string trip = zone0 + "/trip_point_" + std::to_string(k);
    f.tripType[k] = reRegister ? file(trip + "_type") : layout.tripType[k];
    f.tripTemp[k] = file(trip + "_temp");
  }
  if (reRegister) {
    // Every CPU chip's name, ending as the kernel writes it or otherwise, a
    // chip that is not the CPU, or anything at all.
    static const char* const kEndings[] = {"\n", "", "  \n"};
    const std::size_t choice = in.ConsumeIntegralInRange<std::size_t>(0, kCpuHwmonChips.size() + 1);
    if (choice < kCpuHwmonChips.size()) {
      f.chipName = std::string(kCpuHwmonChips[choice]) + kEndings[in.ConsumeIntegralInRange(0, 2)];
      Write(chip + "/name", *f.chipName);
    } else if (choice == kCpuHwmonChips.size()) {
      f.chipName = "nvme\n";
      Write(chip + "/name", *f.chipName);
    } else {
      f.chipName = file(chip + "/name");
    }
  } else {
    f.chipName = layout.chipName;
  }
  for (int k = 0; k < kInputs; ++k) {
    if (!f.input[k]) continue;
    const std::string prefix = chip + "/temp" + std::to_string(k + 1);
    f.chipInput[k] = file(prefix + "_input");
    f.chipCrit[k] = file(prefix + "_crit");
    f.chipMax[k] = file(prefix + "_max");
  }
  layout = f;
  for (int k = 0; k < kBindings; ++k) {
    const std::string cdev = zone0 + "/cdev" + std::to_string(k);
    f.bound[k] = file(cdev + "_trip_point");
    static const char* const kTargets[] = {"../cooling_device0", "../cooling_device2", "../cooling_device7",
                                           "../cooling_device0123456789"};
    const int choice = in.ConsumeIntegralInRange(0, 4);
    f.linkTarget[k] = choice < 4 ? kTargets[choice] : in.ConsumeRandomLengthString(64);
    // A link to nothing at all when the name cannot be one.
    if (f.linkTarget[k].empty() || f.linkTarget[k].find('\0') != std::string::npos) f.linkTarget[k].clear();
    if (f.linkTarget[k].empty())
      Remove(cdev);
    else
      tree.Symlink(cdev, f.linkTarget[k]);
  }
  f.tempNotReady = in.ConsumeBool();
  const ULONG capacity = in.ConsumeBool() ? 320 : in.ConsumeIntegralInRange<ULONG>(0, 64);
  const ULONG nameCapacity = in.ConsumeBool() ? 5 : in.ConsumeIntegralInRange<ULONG>(0, 8);
  std::string stray = in.ConsumeBytesAsString(4);

  if (f.tempNotReady) {
    kalorvik::testing::FailSysfsReads("thermal_zone0/temp", ENODATA);
    kalorvik::testing::FailSysfsReads("hwmon3/temp1_input", ENODATA);
  }

  // Which kind of sensor the walk should offer.
  const bool acpi0 = f.zone0Type == "acpitz";
  const bool acpi1 = Value(f.zone1Type) == std::optional<std::string>("acpitz");
  const bool cpu = !acpi0 && !acpi1;
  const bool listed0 = acpi0 || (cpu && IsCpuZoneType(f.zone0Type));
  const bool listed1 = acpi1 || (cpu && IsCpuZoneType(f.zone1Type));
  int firstInput = -1;
  for (int k = kInputs - 1; k >= 0; --k)
    if (f.input[k]) firstInput = k;
  const bool chipListed = !listed0 && !listed1 && IsCpuChip(f.chipName) && firstInput >= 0;

  visited.clear();
  const APIRET walk = AcpiWalkObjects(ACPI_TYPE_THERMAL_ZONE, HACPI_ROOT, 0xFFFFFFFF, Visit, nullptr, nullptr);
  // Without any sensor the walk says there is none yet.
  Check(walk == (listed0 || listed1 || chipListed ? ACPI_RC_OK : ACPI_RC_ABSENT), "walk status", std::to_string(walk));
  Check(visited.size() == static_cast<std::size_t>(listed0 + listed1 + chipListed), "zones walked",
        std::to_string(visited.size()));

  // Any other name is absent; so is everything a zone does not have.
  static const std::set<std::string> kKnown = {"_TMP", "_CRT", "_PSV", "_AC0", "_PSL", "_AL0"};
  stray.resize(std::strlen(stray.c_str()));
  auto never = [&](HACPI zone, std::initializer_list<const char*> names) {
    for (const char* name : names) Expect(zone, name, capacity, f, std::nullopt, std::nullopt);
    if (!kKnown.count(stray)) Expect(zone, stray.c_str(), capacity, f, std::nullopt, std::nullopt);
  };
  std::size_t next = 0;
  if (listed0) {
    const HACPI z0 = visited[next++];
    const std::string name = acpi0 ? Segment(f.zone0Path, "TZ00") : "TZ00";
    if (nameCapacity >= 5)
      Check(NameOf(z0, nameCapacity) == name, "zone name");
    else
      NameOf(z0, nameCapacity);
    auto trip = [&](const char* type) -> std::optional<std::uint64_t> {
      const int k = TripOf(f, type);
      if (k < 0 || (cpu && Integer(f.tripTemp[k], INT64_MIN, INT64_MAX) == 0)) return std::nullopt;
      return Tenths(f.tripTemp[k]);
    };
    Expect(z0, "_TMP", capacity, f, f.tempNotReady ? std::nullopt : Tenths(f.zone0Temp), std::nullopt);
    Expect(z0, "_CRT", capacity, f, trip("critical"), std::nullopt);
    Expect(z0, "_PSV", capacity, f, trip("passive"), std::nullopt);
    Expect(z0, "_AC0", capacity, f, trip("active"), std::nullopt);
    Expect(z0, "_PSL", capacity, f, std::nullopt, Bound(f, "passive", cpu));
    Expect(z0, "_AL0", capacity, f, std::nullopt, Bound(f, "active", cpu));
    never(z0, {"_TSP", "_TC1", "_TC2"});
  }
  if (listed1) {
    const HACPI z1 = visited[next++];
    Check(NameOf(z1, 5) == "TZ01", "unnamed zone");
    Expect(z1, "_TMP", capacity, f, Tenths(f.zone1Temp), std::nullopt);
    never(z1, {"_CRT", "_PSV", "_PSL"});
  }
  if (chipListed) {
    const HACPI hw = visited[next++];
    Check(NameOf(hw, 5) == "HW03", "chip name");
    const bool notReady = f.tempNotReady && firstInput == 0;
    Expect(hw, "_TMP", capacity, f, notReady ? std::nullopt : Tenths(f.chipInput[firstInput]), std::nullopt);
    Expect(hw, "_CRT", capacity, f, Tenths(f.chipCrit[firstInput]), std::nullopt);
    Expect(hw, "_AC0", capacity, f, Tenths(f.chipMax[firstInput]), std::nullopt);
    never(hw, {"_PSV", "_PSL", "_AL0", "_TSP"});
  }

  kalorvik::testing::ClearSysfsReadFaults();
  return 0;
}
