// Opening a client library and resolving its functions, all or none.
#include "client_library.h"

#include <dlfcn.h>

#include <vector>

#include "pm_core.h"

namespace kalorvik::pm {

bool LoadClientLibrary(const char* soname, const LibrarySymbol* symbols, std::size_t count, std::string& why) {
  if (Observer* o = Core().observer; o && o->RefusesLibrary(soname)) {
    why = std::string(soname) + ": cannot open shared object file (refused by the test controls)";
    return false;
  }
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    why = error ? error : std::string(soname) + ": cannot be opened";
    return false;
  }
  // Resolved aside first: a slot never points into a library that was let go.
  std::vector<void*> found(count);
  for (std::size_t i = 0; i < count; ++i) {
    found[i] = dlsym(handle, symbols[i].name);
    if (!found[i]) {
      why = std::string(soname) + ": no symbol " + symbols[i].name;
      dlclose(handle);
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) *symbols[i].slot = found[i];
  return true;
}

}  // namespace kalorvik::pm
