// A frame as a layer surface: on the top layer, anchored to the output's
// lower-left corner with the frame's place as margins, taking no room from
// other surfaces and no keyboard. When the compositor closes it (its output
// went away), it is made again on the next pump while an output remains;
// closed again within a second, a second after it was made. A compositor
// that closes it as soon as it is made, a few times in a row, gets the
// toplevel instead, or, without xdg-shell, no surface at all.
#include <algorithm>

#include "crt.h"
#include "platform_clock.h"
#include "wayland_driver.h"

namespace kalorvik::pm::wl {
namespace {

constexpr std::uint64_t kRemakeIntervalMs = 1000;
constexpr int kQuickClosesBeforeGivingUp = 3;

void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
  auto* w = static_cast<WlWindow*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  w->configured = true;
  // An acknowledged configure takes effect with the next commit.
  w->dirty = true;
  w->driver->Draw(*w);
}

void OnClosed(void* data, zwlr_layer_surface_v1*) {
  auto* w = static_cast<WlWindow*>(data);
  w->remake = true;
  // Made again and closed at once, it would be made again without end.
  w->refused = !w->configured;
}

const zwlr_layer_surface_v1_listener kLayerListener = {OnConfigure, OnClosed};

}  // namespace

void WaylandDriver::RemakeClosed() {
  const std::uint64_t now = kalorvik::clock::Now();
  for (auto& [frame, w] : windows) {
    if (!w->remake) continue;
    if (w->surface) {
      // Just closed.
      DropSurface(*w);
      if (outputs.empty() || w->refused) {
        w->remake = false;
        pendingCloses.push_back(frame);
        continue;
      }
      w->quickCloses = now - w->madeAt < kRemakeIntervalMs ? w->quickCloses + 1 : 0;
      if (w->quickCloses >= kQuickClosesBeforeGivingUp && shell == Shell::kLayer) {
        if (wmBase) {
          shell = Shell::kToplevel;
          decorWanted = !decorationManager;
          CrtMessage(
              "wayland: the compositor closed the layer surface as soon as it was made, %d times in a row; "
              "the window becomes an xdg-shell toplevel",
              w->quickCloses);
        } else {
          noShell = true;
          CrtMessage(
              "wayland: the compositor closed the layer surface as soon as it was made, %d times in a row; "
              "the window is not shown",
              w->quickCloses);
        }
      }
    }
    if (!w->visible || noShell) {
      w->remake = false;
      continue;
    }
    if (w->quickCloses > 0 && shell == Shell::kLayer && now - w->madeAt < kRemakeIntervalMs) continue;
    w->remake = false;
    MakeSurface(*w);
  }
}

void WaylandDriver::MakeLayer(WlWindow& w) {
  w.layer =
      zwlr_layer_shell_v1_get_layer_surface(layerShell, w.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "kalorvik");
  zwlr_layer_surface_v1_add_listener(w.layer, &kLayerListener, &w);
  zwlr_layer_surface_v1_set_size(w.layer, static_cast<std::uint32_t>(w.cx), static_cast<std::uint32_t>(w.cy));
  zwlr_layer_surface_v1_set_anchor(w.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_margin(w.layer, 0, 0, std::max(w.y, 0), std::max(w.x, 0));
  zwlr_layer_surface_v1_set_exclusive_zone(w.layer, 0);
  zwlr_layer_surface_v1_set_keyboard_interactivity(w.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

}  // namespace kalorvik::pm::wl
