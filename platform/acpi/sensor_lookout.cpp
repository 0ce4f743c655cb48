/*
 * Keeps, for each zone number handed out by a walk, the directory that zone is read from now.
 * Listed fills the map, Where translates a number for reading, and Answered takes the outcome;
 * when a zone's directory has gone, it calls Look, which may move lost zones elsewhere.
 */
#include "sensor_lookout.h"

#include <set>

#include "crt.h"
#include "platform_clock.h"

namespace kalorvik::acpi {

void SensorLookout::Listed(const Listing& listing) {
  // A zone listed without a kind is not tracked, as nothing could identify it later.
  for (std::size_t i = 0; i < listing.numbers.size() && i < listing.kinds.size(); ++i) {
    const int number = listing.numbers[i];
    zones_[number] = Zone{listing.kinds[i], listing.names[i], number};
  }
}

int SensorLookout::Where(int number) const {
  const auto found = zones_.find(number);
  return found != zones_.end() ? found->second.where : number;
}

bool SensorLookout::Answered(const std::string& root, int number, bool answered) {
  const auto found = zones_.find(number);
  if (found == zones_.end()) return false;
  Zone& zone = found->second;
  if (answered) {
    zone.supplied = true;
    if (zone.lost) {
      zone.lost = false;
      CrtMessage("reading %s again", CrtShownText(zone.shown.c_str()).c_str());
    }
    return false;
  }
  if (!zone.lost) {
    if (!source_.Gone(root, zone.where)) return false;  // there, with nothing to say now
    zone.lost = true;
    if (zone.supplied)
      CrtMessage("%s can no longer be read; looking for %s again every %llu seconds",
                 CrtShownText(zone.shown.c_str()).c_str(), CrtShownText(zone.kind.c_str()).c_str(),
                 static_cast<unsigned long long>(kLookAgainMilliseconds / 1000));
  }
  return Look(root);
}

bool SensorLookout::Look(const std::string& root) {
  const std::uint64_t now = clock::Now();
  if (lastLook_ && now - *lastLook_ < kLookAgainMilliseconds) return false;
  // Set before listing, so a failed listing also waits out the interval.
  lastLook_ = now;
  const Listing listing = source_.List(root);
  if (listing.error != 0) return false;
  std::set<int> taken;
  // Lost zones reserve nothing, so a sensor returning under its old number can be matched.
  for (const auto& [number, zone] : zones_)
    if (!zone.lost) taken.insert(zone.where);
  bool moved = false;
  for (auto& [number, zone] : zones_) {
    if (!zone.lost) continue;
    for (std::size_t i = 0; i < listing.numbers.size() && i < listing.kinds.size(); ++i) {
      // The insert both tests and claims: with two lost k10temp zones and chips 2 and 5, the first
      // takes 2, the second 5.
      if (listing.kinds[i] != zone.kind || !taken.insert(listing.numbers[i]).second) continue;
      moved = true;
      zone.where = listing.numbers[i];
      zone.shown = listing.names[i];
      break;
    }
  }
  return moved;
}

void SensorLookout::Forget() {
  zones_.clear();
  lastLook_.reset();
}

}  // namespace kalorvik::acpi
