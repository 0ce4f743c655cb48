// The pointers of x11_symbols.h and the libraries they are resolved from.
#include "x11_symbols.h"

#include <initializer_list>

#include "../client_library.h"

namespace kalorvik::pm::x11 {

// Each pointer takes its type from the library header's global declaration and stays null until
// LoadX11Libraries fills it, so no listed function may be called before that.
#define KALORVIK_X11_DEFINE(name) decltype(&::name) name = nullptr;
#define KALORVIK_X11_DEFINE_LIST(soname, list) list(KALORVIK_X11_DEFINE)
KALORVIK_X11_LIBRARIES(KALORVIK_X11_DEFINE_LIST)
#undef KALORVIK_X11_DEFINE_LIST
#undef KALORVIK_X11_DEFINE

namespace {

// An empty list succeeds without opening its library.
bool Load(const char* soname, std::initializer_list<LibrarySymbol> symbols, std::string& why) {
  return symbols.size() == 0 || LoadClientLibrary(soname, symbols.begin(), symbols.size(), why);
}

}  // namespace

bool LoadX11Libraries(std::string& why) {
#define KALORVIK_X11_SYMBOL(name) {#name, reinterpret_cast<void**>(&name)},
// Expands to one early return per library, so the first failure leaves the later libraries
// untried.
#define KALORVIK_X11_LOAD(soname, list) \
  if (!Load(soname, {list(KALORVIK_X11_SYMBOL)}, why)) return false;
  KALORVIK_X11_LIBRARIES(KALORVIK_X11_LOAD)
#undef KALORVIK_X11_LOAD
#undef KALORVIK_X11_SYMBOL
  return true;
}

}  // namespace kalorvik::pm::x11
