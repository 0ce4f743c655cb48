// libwayland-client is opened only when this driver is chosen, so the
// program links none of it. The protocol headers' inline requests call the
// library through the slots below; the interface descriptions are our own,
// generated at build time, so no data symbol of the library is needed.
#pragma once

#include <wayland-client-core.h>

#include <string>

namespace kalorvik::pm::wl {

struct ClientFunctions {
  wl_proxy* (*proxy_marshal_flags)(wl_proxy*, uint32_t, const wl_interface*, uint32_t, uint32_t, ...);
  int (*proxy_add_listener)(wl_proxy*, void (**)(void), void*);
  void (*proxy_destroy)(wl_proxy*);
  uint32_t (*proxy_get_version)(wl_proxy*);
  void (*proxy_set_user_data)(wl_proxy*, void*);
  void* (*proxy_get_user_data)(wl_proxy*);
  wl_display* (*display_connect)(const char*);
  void (*display_disconnect)(wl_display*);
  int (*display_get_fd)(wl_display*);
  int (*display_dispatch_pending)(wl_display*);
  int (*display_prepare_read)(wl_display*);
  int (*display_read_events)(wl_display*);
  void (*display_cancel_read)(wl_display*);
  int (*display_flush)(wl_display*);
  int (*display_get_error)(wl_display*);
  void (*log_set_handler_client)(wl_log_func_t);
};

extern ClientFunctions client;

// Opens the library once; false with the reason when it cannot.
bool LoadClient(std::string& why);

}  // namespace kalorvik::pm::wl

#define wl_proxy_marshal_flags (*kalorvik::pm::wl::client.proxy_marshal_flags)
#define wl_proxy_add_listener (*kalorvik::pm::wl::client.proxy_add_listener)
#define wl_proxy_destroy (*kalorvik::pm::wl::client.proxy_destroy)
#define wl_proxy_get_version (*kalorvik::pm::wl::client.proxy_get_version)
#define wl_proxy_set_user_data (*kalorvik::pm::wl::client.proxy_set_user_data)
#define wl_proxy_get_user_data (*kalorvik::pm::wl::client.proxy_get_user_data)
#define wl_display_connect (*kalorvik::pm::wl::client.display_connect)
#define wl_display_disconnect (*kalorvik::pm::wl::client.display_disconnect)
#define wl_display_get_fd (*kalorvik::pm::wl::client.display_get_fd)
#define wl_display_dispatch_pending (*kalorvik::pm::wl::client.display_dispatch_pending)
#define wl_display_prepare_read (*kalorvik::pm::wl::client.display_prepare_read)
#define wl_display_read_events (*kalorvik::pm::wl::client.display_read_events)
#define wl_display_cancel_read (*kalorvik::pm::wl::client.display_cancel_read)
#define wl_display_flush (*kalorvik::pm::wl::client.display_flush)
#define wl_display_get_error (*kalorvik::pm::wl::client.display_get_error)
#define wl_log_set_handler_client (*kalorvik::pm::wl::client.log_set_handler_client)

#include <wayland-client-protocol.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
