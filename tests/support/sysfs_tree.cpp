/*
 * Keeps a sysfs-like tree in a scratch directory, with removed zones in a stash beside the root,
 * where readers of the tree do not see them. The builders compose paths relative to the root and
 * work through WriteFile() and Symlink(), which create missing parent folders. Two maps outlast a
 * call: the bindings made per zone and the directory of each hwmon chip. RemoveZone() has to come
 * before RestoreZone(), and AddHwmon() before HwmonDir() and RemoveHwmon().
 */
#include "sysfs_tree.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "scratch_directory.h"

namespace fs = std::filesystem;

namespace kalorvik::testing {
namespace {

// The two-digit instance suffix the kernel gives ACPI device names ("LNXTHERM:00").
std::string Instance(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string ZoneNode(int n) {
  return "devices/LNXSYSTM:00/LNXSYBUS:01/LNXTHERM:" + Instance(n);
}

}  // namespace

SysfsTree::SysfsTree() {
  base_ = MakeScratchDirectory("kalorvik-sysfs").string();
  root_ = base_ + "/sys";
  stash_ = base_ + "/stash";
  fs::create_directories(root_ + "/class/thermal");
  fs::create_directories(root_ + "/bus/acpi/devices");
  fs::create_directories(stash_);
}

SysfsTree::~SysfsTree() {
  RemoveDirectoryTree(base_);
}

std::string SysfsTree::ZoneDir(int n) {
  return "devices/virtual/thermal/thermal_zone" + std::to_string(n);
}

std::string SysfsTree::CoolingDeviceDir(int n) {
  return "devices/virtual/thermal/cooling_device" + std::to_string(n);
}

void SysfsTree::AddZone(int n, const std::string& type, long long temp, const std::vector<TripPoint>& trips,
                        const std::string& acpiPath) {
  const std::string dir = ZoneDir(n);
  WriteFile(dir + "/type", type + "\n");
  WriteFile(dir + "/temp", std::to_string(temp) + "\n");
  WriteFile(dir + "/mode", "enabled\n");
  for (std::size_t k = 0; k < trips.size(); ++k) {
    const std::string trip = dir + "/trip_point_" + std::to_string(k);
    WriteFile(trip + "_type", trips[k].type + "\n");
    WriteFile(trip + "_temp", std::to_string(trips[k].temp) + "\n");
  }
  // The target counts from the link's own folder: two levels above class/thermal is the root.
  Symlink("class/thermal/thermal_zone" + std::to_string(n), "../../" + dir);
  if (!acpiPath.empty()) {
    const std::string node = ZoneNode(n);
    WriteFile(node + "/path", acpiPath + "\n");
    WriteFile(node + "/hid", "LNXTHERM\n");
    // Three levels above the zone's directory is devices, so the leading devices/ is cut off the
    // node. The bus link below starts three levels under the root itself and keeps it.
    Symlink(dir + "/device", "../../../" + node.substr(std::string("devices/").size()));
    Symlink("bus/acpi/devices/LNXTHERM:" + Instance(n), "../../../" + node);
  }
}

void SysfsTree::AddCoolingDevice(int n, const std::string& type, const std::string& acpiPath) {
  const std::string dir = CoolingDeviceDir(n);
  WriteFile(dir + "/type", type + "\n");
  WriteFile(dir + "/max_state", "1\n");
  WriteFile(dir + "/cur_state", "0\n");
  Symlink("class/thermal/cooling_device" + std::to_string(n), "../../" + dir);
  if (!acpiPath.empty()) {
    const std::string node = "LNXSYSTM:00/LNXSYBUS:00/ACPIDEV:" + Instance(n);
    WriteFile("devices/" + node + "/path", acpiPath + "\n");
    Symlink(dir + "/device", "../../../" + node);
  }
}

void SysfsTree::AddProcessor(int n, const std::string& acpiPath) {
  // The empty path suppresses the usual device link, since a processor's leads to a node of
  // another kind, made below.
  AddCoolingDevice(n, "Processor", "");
  const std::string node = "LNXSYSTM:00/LNXSYBUS:00/ACPI0010:00/LNXCPU:" + Instance(n);
  WriteFile("devices/" + node + "/path", acpiPath + "\n");
  Symlink(CoolingDeviceDir(n) + "/device", "../../../" + node);
}

void SysfsTree::AddFan(int n, const std::string& acpiPath) {
  AddCoolingDevice(n, "Fan", "");
  const std::string node = "LNXSYSTM:00/LNXSYBUS:00/PNP0C0B:" + Instance(n);
  const std::string platform = "platform/PNP0C0B:" + Instance(n);
  WriteFile("devices/" + node + "/path", acpiPath + "\n");
  WriteFile("devices/" + platform + "/modalias", "acpi:PNP0C0B:\n");
  // The fan's path is reached in two hops: cooling device to platform device, then firmware_node
  // to the ACPI node holding it. From the platform device's directory, two levels up is devices.
  Symlink("devices/" + platform + "/firmware_node", "../../" + node);
  Symlink(CoolingDeviceDir(n) + "/device", "../../../" + platform);
}

void SysfsTree::AddHwmon(int n, const std::string& name, const std::string& parent,
                         const std::vector<HwmonInput>& inputs) {
  const std::string dir = "devices/" + parent + "/hwmon" + std::to_string(n);
  hwmon_[n] = dir;
  WriteFile(dir + "/name", name + "\n");
  for (const HwmonInput& in : inputs) {
    const std::string prefix = dir + "/temp" + std::to_string(in.k);
    WriteFile(prefix + "_input", std::to_string(in.input) + "\n");
    if (!in.label.empty()) WriteFile(prefix + "_label", in.label + "\n");
    if (in.max) WriteFile(prefix + "_max", std::to_string(*in.max) + "\n");
    if (in.crit) WriteFile(prefix + "_crit", std::to_string(*in.crit) + "\n");
  }
  Symlink("class/hwmon/hwmon" + std::to_string(n), "../../" + dir);
}

void SysfsTree::AddCoretemp(int n) {
  AddHwmon(n, "coretemp", "platform/coretemp.0/hwmon",
           {{1, 45000, "Package id 0", 80000, 100000}, {2, 43000, "Core 0", 80000, 100000}});
}

std::string SysfsTree::HwmonDir(int n) const {
  const auto found = hwmon_.find(n);
  if (found == hwmon_.end()) throw std::runtime_error("no hwmon" + std::to_string(n));
  return found->second;
}

void SysfsTree::RemoveHwmon(int n) {
  RemoveFile("class/hwmon/hwmon" + std::to_string(n));
  // Looked up while the entry still exists; HwmonDir() throws for a number with none.
  RemoveFile(HwmonDir(n));
  hwmon_.erase(n);
}

void SysfsTree::Bind(int zone, int device, int trip) {
  // Starts at 0 for a zone not bound before: Bind(0, 0, 1) and then Bind(0, 2, 2) make cdev0 to
  // cooling_device0 with trip 1 and cdev1 to cooling_device2 with trip 2.
  const int k = bindings_[zone]++;
  const std::string cdev = ZoneDir(zone) + "/cdev" + std::to_string(k);
  Symlink(cdev, "../cooling_device" + std::to_string(device));
  WriteFile(cdev + "_trip_point", std::to_string(trip) + "\n");
  WriteFile(cdev + "_weight", "0\n");
}

// As the kernel does it: the directory goes, and coming back is a new one
// (a descriptor of the old directory finds nothing in it any more).
void SysfsTree::RemoveZone(int n) {
  const std::string kept = stash_ + "/thermal_zone" + std::to_string(n);
  fs::remove_all(kept);
  // A copy, not a rename: a renamed directory would still serve its files to a descriptor held on
  // it. Links are copied as links, so that they point at the cooling devices again once the zone
  // is back.
  fs::copy(root_ + "/" + ZoneDir(n), kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(root_ + "/" + ZoneDir(n));
  fs::remove(root_ + "/class/thermal/thermal_zone" + std::to_string(n));
}

void SysfsTree::RestoreZone(int n) {
  const std::string kept = stash_ + "/thermal_zone" + std::to_string(n);
  fs::copy(kept, root_ + "/" + ZoneDir(n), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(kept);
  // Linked last, so a reader coming through class/thermal finds the directory complete.
  Symlink("class/thermal/thermal_zone" + std::to_string(n), "../../" + ZoneDir(n));
}

// `path` has to be relative: joining an absolute one would replace the root. The flush brings a
// failed write out here instead of in the stream's destructor, which would swallow it.
void SysfsTree::WriteFile(const std::string& path, const std::string& contents) {
  const fs::path full = fs::path(root_) / path;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out.flush()) throw std::runtime_error("cannot write " + full.string());
}

void SysfsTree::SetZoneFile(int n, const std::string& file, const std::string& contents) {
  WriteFile(ZoneDir(n) + "/" + file, contents);
}

// Takes whole directories too; a link goes without its target, and a missing path is no error.
void SysfsTree::RemoveFile(const std::string& path) {
  fs::remove_all(fs::path(root_) / path);
}

void SysfsTree::Symlink(const std::string& path, const std::string& target) {
  const fs::path full = fs::path(root_) / path;
  fs::create_directories(full.parent_path());
  std::error_code ignored;
  // create_symlink() fails where something exists. A non-empty directory survives this removal,
  // and the creation then throws.
  fs::remove(full, ignored);
  fs::create_symlink(target, full);
}

}  // namespace kalorvik::testing
