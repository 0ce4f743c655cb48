// PanelTrayUpdate: what the tray shows, and where: the status item once a
// watcher has taken it, else the driver's own icon.
#include "panel_tray.h"

#include <cstring>
#include <string>

#include "crt.h"
#include "panel_seam.h"
#include "session_bus.h"
#include "status_notifier_item.h"
#include "tray_state.h"

namespace kalorvik::notify {

TrayState& Tray() {
  static TrayState state;
  return state;
}

namespace {

// "85 °C": whole degrees, as the title writes them.
std::string Degrees(double value) {
  char text[32];
  CrtFormatFixed(text, sizeof text, value, 0);
  return std::string(text) + " °C";
}

// "45 °C; passive cooling at 85 °C, critical at 100 °C".
std::string ToolTipText(const char* degrees, double passive, double critical) {
  std::string text = degrees ? std::string(degrees) + " °C" : "no sensor";
  const char* separator = "; ";
  if (passive != 0.0) {
    text += separator + std::string("passive cooling at ") + Degrees(passive);
    separator = ", ";
  }
  if (critical != 0.0) text += separator + std::string("critical at ") + Degrees(critical);
  return text;
}

}  // namespace

// The driver's icon while no watcher has the item, once it is known whether
// one does; repainted only when what it shows changes.
void ArrangeTray() {
  TrayState& t = Tray();
  const bool driver = t.started && !t.off && t.settled && !t.registered;
  if (driver && (!t.driverAsked || t.driverContent != t.content)) {
    t.driverAsked = true;
    t.driverContent = t.content;
    kalorvik::pm::ShowDriverTrayIcon(t.content);
  } else if (!driver && t.driverAsked) {
    t.driverAsked = false;
    kalorvik::pm::WithdrawDriverTrayIcon();
  }
}

}  // namespace kalorvik::notify

void PanelTrayUpdate(PCSZ degrees, ULONG level, double passive, double critical) {
  using kalorvik::notify::TrayState;
  TrayState& t = kalorvik::notify::Tray();
  if (t.off) return;
  kalorvik::tray::TrayContent content;
  content.text = degrees ? degrees : "";
  content.level = level == PT_CRITICAL  ? kalorvik::tray::Level::kCritical
                  : level == PT_PASSIVE ? kalorvik::tray::Level::kPassive
                                        : kalorvik::tray::Level::kNormal;
  const bool attention = level != PT_NORMAL;
  const bool first = !t.started;
  if (!first && content == t.content && attention == t.attention && passive == t.passive && critical == t.critical &&
      (degrees != nullptr) == t.sensor)
    return;  // a steady temperature: nothing to send
  std::string toolTip = kalorvik::notify::ToolTipText(degrees, passive, critical);
  const bool icon = first || content != t.content;
  const bool status = first || attention != t.attention;
  const bool tip = first || toolTip != t.toolTip;
  t.content = content;
  t.attention = attention;
  t.toolTip = std::move(toolTip);
  t.passive = passive;
  t.critical = critical;
  t.sensor = degrees != nullptr;
  if (first) {
    const char* setting = kalorvik::pm::PanelEnvironment("KALORVIK_TRAY");
    if (setting && std::strcmp(setting, "off") == 0) {
      t.off = true;
      return;
    }
    t.started = true;
    // Without a session bus, or a bus that cannot take the item, the driver's icon.
    const kalorvik::notify::SdBus* bus = kalorvik::notify::ConnectQuietly();
    if (!bus || !kalorvik::notify::StartItem(*bus)) t.settled = true;
  } else if (const kalorvik::notify::SdBus* bus = kalorvik::notify::ConnectedBus()) {
    kalorvik::notify::SignalItemChanges(*bus, icon, status, tip);
  }
  kalorvik::notify::ArrangeTray();
}
