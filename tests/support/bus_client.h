// A test peer's own connection to a session bus, and the loop that serves
// it on the peer's thread (notification_server.h, status_notifier_watcher.h).
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <string>

namespace kalorvik::testing {

// A client connection to the bus at `address`, or null.
inline sd_bus* OpenBusClient(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
    return sd_bus_flush_close_unref(bus);
  return bus;
}

// Handles what comes on `bus` until `stop` is set or the connection fails;
// waits are short so that `stop` is seen soon.
inline void ServeBus(sd_bus* bus, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) return;
    if (r > 0) continue;
    sd_bus_wait(bus, 50000);
  }
}

}  // namespace kalorvik::testing
