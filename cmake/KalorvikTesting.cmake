# How tests are registered, for every folder under tests/. Included from the
# top before tests/, so the helpers are there wherever a test is added.
include(GoogleTest)

# The X server of a test is its own when Xvfb is there.
find_program(KALORVIK_XVFB Xvfb)

# One test program of the end-to-end or fault tests: <name>.cpp, in the
# folder that calls this, run over the built program, with the libraries and
# definitions of its own (the fixture in tests/support: program_run.h; the
# window's place and size: shell/window_geometry.h).
#   kalorvik_program_test(<name> [TIMEOUT <seconds>] [LABELS <area>]
#                         [LIBRARIES <target>...] [DEFINITIONS <NAME=value>...]
#                         [DEPENDS <target>...] [BARE_COMPOSITOR])
# BARE_COMPOSITOR defines BARE_COMPOSITOR_PROGRAM, the bare compositor's path
# (empty when libwayland-server was not there to build it), and builds it first.
# TIMEOUT is per test case, 120 s unless given; a case that calls GTEST_SKIP
# is reported as skipped. LABELS is the one area its cases belong to
# (`ctest -L x11`): gtest_discover_tests would cut a list of them apart.
function(kalorvik_program_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BARE_COMPOSITOR" "TIMEOUT;LABELS" "LIBRARIES;DEFINITIONS;DEPENDS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(xvfb "")
  if(KALORVIK_XVFB)
    set(xvfb "${KALORVIK_XVFB}")
  endif()
  if(arg_BARE_COMPOSITOR)
    if(TARGET kalorvik_bare_compositor)
      list(APPEND arg_DEFINITIONS BARE_COMPOSITOR_PROGRAM="$<TARGET_FILE:kalorvik_bare_compositor>")
      list(APPEND arg_DEPENDS kalorvik_bare_compositor)
    else()
      list(APPEND arg_DEFINITIONS BARE_COMPOSITOR_PROGRAM="")
    endif()
  endif()
  add_executable(${name} ${name}.cpp)
  target_compile_definitions(${name} PRIVATE XVFB_PROGRAM="${xvfb}" ${arg_DEFINITIONS})
  target_link_libraries(${name} PRIVATE kalorvik_test_run kalorvik_window_geometry ${arg_LIBRARIES} GTest::gtest GTest::gtest_main)
  add_dependencies(${name} kalorvik ${arg_DEPENDS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT ${arg_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" LABELS ${arg_LABELS})
endfunction()
