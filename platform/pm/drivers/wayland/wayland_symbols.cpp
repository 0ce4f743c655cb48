// The functions of libwayland-client that the driver calls, resolved into
// their slots when the driver is chosen.
#include "wayland_symbols.h"

#include "client_library.h"

namespace kalorvik::pm::wl {

// Every slot is null until LoadClient succeeds, and the header's macros turn each wl_* call they
// cover into a call through one, so none may be made before that.
ClientFunctions client{};

bool LoadClient(std::string& why) {
  // Set only on success: a failed call leaves it false, and the next one tries again.
  static bool loaded = false;
  if (loaded) return true;
  // Filled apart from the shared table, so a failure part way leaves client as it was.
  ClientFunctions found{};
  // A slot added to ClientFunctions needs its entry here too, or it stays null and its macro calls
  // through a null pointer.
  const LibrarySymbol symbols[] = {
      Symbol("wl_proxy_marshal_flags", found.proxy_marshal_flags),
      Symbol("wl_proxy_add_listener", found.proxy_add_listener),
      Symbol("wl_proxy_destroy", found.proxy_destroy),
      Symbol("wl_proxy_get_version", found.proxy_get_version),
      Symbol("wl_proxy_set_user_data", found.proxy_set_user_data),
      Symbol("wl_proxy_get_user_data", found.proxy_get_user_data),
      Symbol("wl_display_connect", found.display_connect),
      Symbol("wl_display_disconnect", found.display_disconnect),
      Symbol("wl_display_get_fd", found.display_get_fd),
      Symbol("wl_display_dispatch_pending", found.display_dispatch_pending),
      Symbol("wl_display_prepare_read", found.display_prepare_read),
      Symbol("wl_display_read_events", found.display_read_events),
      Symbol("wl_display_cancel_read", found.display_cancel_read),
      Symbol("wl_display_flush", found.display_flush),
      Symbol("wl_display_get_error", found.display_get_error),
      Symbol("wl_log_set_handler_client", found.log_set_handler_client),
  };
  if (!LoadClientLibrary("libwayland-client.so.0", symbols, sizeof symbols / sizeof symbols[0], why)) return false;
  client = found;
  loaded = true;
  return true;
}

}  // namespace kalorvik::pm::wl
