// A driver's client library (libX11, libwayland-client, ...) is opened only
// when that driver is chosen, so the program links no display library and a
// machine without one still runs headless. The driver calls the library
// through slots filled here, one per function it uses.
#pragma once

#include <cstddef>
#include <string>

namespace kalorvik::pm {

struct LibrarySymbol {
  const char* name;
  void** slot;
};

// The entry for `name` whose slot is `slot`, a function pointer of its own type.
template <typename F>
LibrarySymbol Symbol(const char* name, F& slot) {
  return {name, reinterpret_cast<void**>(&slot)};
}

// dlopen(soname, RTLD_NOW | RTLD_LOCAL) and resolve every symbol into its slot. On failure:
// false, `why` says what (the dlerror text, or "<soname>: no symbol <name>"), nothing stays loaded.
// The slots are written only on success; a library loaded once stays for the process's lifetime.
bool LoadClientLibrary(const char* soname, const LibrarySymbol* symbols, std::size_t count, std::string& why);

}  // namespace kalorvik::pm
