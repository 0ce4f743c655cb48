// Loading a driver's client library: all of its functions or nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "client_library.h"
#include "platform_testing.h"

namespace {

// A library no test program links, so whether it is loaded shows.
constexpr const char* kLibrary = "libX11-xcb.so.1";

// RTLD_NOLOAD only yields a handle if the library is already in the process. That handle counts as
// a reference, so it is closed again, or asking would itself keep the library loaded.
bool Loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class ClientLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    kalorvik::pmtest::Reset();
    void* probe = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!probe) GTEST_SKIP() << kLibrary << " is not installed";
    // The probe's own reference must go before Loaded is asked; what is still loaded after that is
    // held by something else, and the tests could not tell who loaded it.
    dlclose(probe);
    if (Loaded(kLibrary)) GTEST_SKIP() << kLibrary << " is loaded by the test program itself";
  }
};

TEST_F(ClientLibrary, FailuresSayWhatAndLeaveNothingLoaded) {
  // Both slots live across all rows and are not cleared between them, so a pointer left behind by
  // one row would also fail those after it.
  void* first = nullptr;
  void* second = nullptr;
  struct Case {
    const char* what;
    const char* soname;
    const char* secondName;
    bool refuse;
    std::string why;
  };
  const Case cases[] = {
      {"no such library", "libkalorvik-nonexistent.so.9", "XGetXCBConnection", false,
       "libkalorvik-nonexistent.so.9: cannot open shared object file"},
      {"a function missing", kLibrary, "XKalorvikNoSuchFunction", false,
       std::string(kLibrary) + ": no symbol XKalorvikNoSuchFunction"},
      {"refused by the test controls", kLibrary, "XGetXCBConnection", true,
       std::string(kLibrary) + ": cannot open shared object file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kalorvik::pmtest::Reset();
    if (c.refuse) kalorvik::pmtest::FailLibraryLoad(kLibrary);
    // The first name is one the library has. In the missing-function row it can be found before
    // the second fails, yet its slot must still end up null.
    const kalorvik::pm::LibrarySymbol symbols[] = {{"XGetXCBConnection", &first}, {c.secondName, &second}};
    std::string why;
    EXPECT_FALSE(kalorvik::pm::LoadClientLibrary(c.soname, symbols, 2, why));
    // Searching backwards from position 0 makes this a prefix test, so the loader may add more
    // text after the expected words.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(Loaded(kLibrary));
  }
}

TEST_F(ClientLibrary, EverySlotPointsAtTheLibrarysOwnFunction) {
  void* connection = nullptr;
  void* queueOwner = nullptr;
  const kalorvik::pm::LibrarySymbol symbols[] = {{"XGetXCBConnection", &connection},
                                                 {"XSetEventQueueOwner", &queueOwner}};
  std::string why;
  ASSERT_TRUE(kalorvik::pm::LoadClientLibrary(kLibrary, symbols, 2, why)) << why;
  EXPECT_TRUE(Loaded(kLibrary));
  // Gets a handle to the copy already loaded, so the addresses compared below come from the same
  // library.
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(connection, dlsym(handle, "XGetXCBConnection"));
  EXPECT_EQ(queueOwner, dlsym(handle, "XSetEventQueueOwner"));
  EXPECT_NE(connection, nullptr);
  // Two different functions: one address written to both slots would show here.
  EXPECT_NE(connection, queueOwner);
  dlclose(handle);
}

}  // namespace
