// Loading sd-bus's functions from libsystemd.so.0, all or none.
#include "sd_bus_library.h"

#include <iterator>

#include "client_library.h"

namespace kalorvik::notify {

namespace {

// One table for the whole program, with static storage: the bus service and the tray item keep
// pointers to it between calls, so it must not move or become a local. Its members start out null.
SdBus table;
using kalorvik::pm::Symbol;

}  // namespace

// Asked again at each connection: an open library is only counted once more.
const SdBus* LoadSdBus(std::string& why) {
  // Pairs each exported name with the table member that is to receive it. A function added to
  // SdBus needs its entry here too, or its member stays null and the first call through it
  // crashes; the count passed below follows the array by itself.
  const kalorvik::pm::LibrarySymbol symbols[] = {
      Symbol("sd_bus_new", table.busNew),
      Symbol("sd_bus_set_address", table.setAddress),
      Symbol("sd_bus_set_bus_client", table.setBusClient),
      Symbol("sd_bus_start", table.start),
      Symbol("sd_bus_close", table.close),
      Symbol("sd_bus_unref", table.unref),
      Symbol("sd_bus_get_fd", table.getFd),
      Symbol("sd_bus_get_events", table.getEvents),
      Symbol("sd_bus_process", table.process),
      Symbol("sd_bus_get_n_queued_write", table.getQueuedWrite),
      Symbol("sd_bus_is_open", table.isOpen),
      Symbol("sd_bus_is_ready", table.isReady),
      Symbol("sd_bus_send", table.send),
      Symbol("sd_bus_message_new_method_call", table.newMethodCall),
      Symbol("sd_bus_message_append", table.append),
      Symbol("sd_bus_message_set_expect_reply", table.setExpectReply),
      Symbol("sd_bus_message_read", table.read),
      Symbol("sd_bus_message_unref", table.messageUnref),
      Symbol("sd_bus_message_is_method_error", table.isMethodError),
      Symbol("sd_bus_message_get_error", table.getError),
      Symbol("sd_bus_call_async", table.callAsync),
      Symbol("sd_bus_slot_unref", table.slotUnref),
      Symbol("sd_bus_get_unique_name", table.getUniqueName),
      Symbol("sd_bus_add_object_vtable", table.addObjectVtable),
      Symbol("sd_bus_add_match_async", table.addMatchAsync),
      Symbol("sd_bus_emit_signal", table.emitSignal),
      Symbol("sd_bus_reply_method_return", table.replyMethodReturn),
      Symbol("sd_bus_message_open_container", table.openContainer),
      Symbol("sd_bus_message_close_container", table.closeContainer),
      Symbol("sd_bus_message_append_array", table.appendArray),
  };
  // The returned pointer is the only sign that the table may be used. On null, Connect keeps `why`
  // and sets libraryMissing, so later connections repeat the reason without coming here until the
  // state is reset.
  return kalorvik::pm::LoadClientLibrary("libsystemd.so.0", symbols, std::size(symbols), why) ? &table : nullptr;
}

}  // namespace kalorvik::notify
