// The functions of libwayland-client that the driver calls, resolved into
// their slots when the driver is chosen.
#include "wayland_symbols.h"

#include "client_library.h"

namespace kalorvik::pm::wl {

ClientFunctions client{};

bool LoadClient(std::string& why) {
  static bool loaded = false;
  if (loaded) return true;
  ClientFunctions found{};
  const LibrarySymbol symbols[] = {
      {"wl_proxy_marshal_flags", reinterpret_cast<void**>(&found.proxy_marshal_flags)},
      {"wl_proxy_add_listener", reinterpret_cast<void**>(&found.proxy_add_listener)},
      {"wl_proxy_destroy", reinterpret_cast<void**>(&found.proxy_destroy)},
      {"wl_proxy_get_version", reinterpret_cast<void**>(&found.proxy_get_version)},
      {"wl_proxy_set_user_data", reinterpret_cast<void**>(&found.proxy_set_user_data)},
      {"wl_proxy_get_user_data", reinterpret_cast<void**>(&found.proxy_get_user_data)},
      {"wl_display_connect", reinterpret_cast<void**>(&found.display_connect)},
      {"wl_display_disconnect", reinterpret_cast<void**>(&found.display_disconnect)},
      {"wl_display_get_fd", reinterpret_cast<void**>(&found.display_get_fd)},
      {"wl_display_dispatch_pending", reinterpret_cast<void**>(&found.display_dispatch_pending)},
      {"wl_display_prepare_read", reinterpret_cast<void**>(&found.display_prepare_read)},
      {"wl_display_read_events", reinterpret_cast<void**>(&found.display_read_events)},
      {"wl_display_cancel_read", reinterpret_cast<void**>(&found.display_cancel_read)},
      {"wl_display_flush", reinterpret_cast<void**>(&found.display_flush)},
      {"wl_display_get_error", reinterpret_cast<void**>(&found.display_get_error)},
  };
  if (!LoadClientLibrary("libwayland-client.so.0", symbols, sizeof symbols / sizeof symbols[0], why)) return false;
  client = found;
  loaded = true;
  return true;
}

}  // namespace kalorvik::pm::wl
