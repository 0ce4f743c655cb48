// sd-bus from libsystemd, opened only when there is a session bus to talk
// to, so that the program links no bus library and a machine without one
// keeps its footprint. The calls go through this table.
#pragma once

#include <systemd/sd-bus.h>

#include <string>

namespace kalorvik::notify {

struct SdBus {
  decltype(&sd_bus_new) busNew;
  decltype(&sd_bus_set_address) setAddress;
  decltype(&sd_bus_set_bus_client) setBusClient;
  decltype(&sd_bus_start) start;
  decltype(&sd_bus_close) close;
  decltype(&sd_bus_unref) unref;
  decltype(&sd_bus_get_fd) getFd;
  decltype(&sd_bus_get_events) getEvents;
  decltype(&sd_bus_process) process;
  decltype(&sd_bus_get_n_queued_write) getQueuedWrite;
  decltype(&sd_bus_is_open) isOpen;
  decltype(&sd_bus_is_ready) isReady;
  decltype(&sd_bus_send) send;
  decltype(&sd_bus_message_new_method_call) newMethodCall;
  decltype(&sd_bus_message_append) append;
  decltype(&sd_bus_message_set_expect_reply) setExpectReply;
  decltype(&sd_bus_message_read) read;
  decltype(&sd_bus_message_unref) messageUnref;
  decltype(&sd_bus_message_is_method_error) isMethodError;
  decltype(&sd_bus_message_get_error) getError;
  decltype(&sd_bus_call_async) callAsync;
  decltype(&sd_bus_slot_unref) slotUnref;
  decltype(&sd_bus_get_unique_name) getUniqueName;
  decltype(&sd_bus_add_object_vtable) addObjectVtable;
  decltype(&sd_bus_add_match_async) addMatchAsync;
  decltype(&sd_bus_emit_signal) emitSignal;
  decltype(&sd_bus_reply_method_return) replyMethodReturn;
  decltype(&sd_bus_message_open_container) openContainer;
  decltype(&sd_bus_message_close_container) closeContainer;
  decltype(&sd_bus_message_append_array) appendArray;
};

// The table, the library opened (once; it stays); null (with `why`) when the
// library or one of its functions is missing.
const SdBus* LoadSdBus(std::string& why);

}  // namespace kalorvik::notify
