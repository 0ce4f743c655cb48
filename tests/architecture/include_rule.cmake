# The one rule of the architecture, checked over the source tree:
#   - a program file (shell/ sensor/ diagram/ log/) includes only the C and C++
#     standard headers, libgd's, the program's own headers and platform/include;
#   - a platform file includes no program header.
# Usage: cmake -DROOT=<source tree> -P include_rule.cmake   (fails on a breach)
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "include_rule: pass -DROOT=<source tree>")
endif()

set(program_dirs shell sensor diagram log)

# C++20's standard headers, and the C library's in both spellings.
set(cxx_headers
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
  ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)
set(c_headers assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal
  stdalign stdarg stdbool stddef stdint stdio stdlib string tgmath time uchar wchar wctype)
set(standard ${cxx_headers})
foreach(h ${c_headers})
  list(APPEND standard "${h}.h" "c${h}")
endforeach()

# Header names by where they live.
file(GLOB api_headers RELATIVE ${ROOT}/platform/include ${ROOT}/platform/include/*.h)
set(program_headers)
foreach(d ${program_dirs})
  file(GLOB_RECURSE hs RELATIVE ${ROOT}/${d} ${ROOT}/${d}/*.h)
  list(APPEND program_headers ${hs})
endforeach()
file(GLOB_RECURSE platform_headers RELATIVE ${ROOT}/platform ${ROOT}/platform/*.h)
set(platform_names)
foreach(h ${platform_headers})
  get_filename_component(n ${h} NAME)
  list(APPEND platform_names ${n})
endforeach()

set(breaches)
function(check_file file kind)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  file(RELATIVE_PATH rel ${ROOT} ${file})
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(delim ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(delim STREQUAL "<")
      set(shown "<${name}>")
    else()
      set(shown "\"${name}\"")
    endif()
    if(kind STREQUAL "program")
      set(ok FALSE)
      if(name IN_LIST standard OR name MATCHES "^gd[a-z0-9_]*\\.h$" OR name IN_LIST api_headers)
        set(ok TRUE)
      elseif(delim STREQUAL "\"" AND name IN_LIST program_headers)
        set(ok TRUE)
      endif()
      if(NOT ok)
        list(APPEND breaches "${rel}: #include ${shown} (a program file may include only standard, libgd, program and platform/include headers)")
      endif()
    else()
      if(name IN_LIST program_headers AND NOT name IN_LIST platform_names)
        list(APPEND breaches "${rel}: #include ${shown} (a platform file may not include a program header)")
      endif()
    endif()
  endforeach()
  set(breaches ${breaches} PARENT_SCOPE)
endfunction()

set(checked 0)
foreach(d ${program_dirs})
  file(GLOB_RECURSE files ${ROOT}/${d}/*.h ${ROOT}/${d}/*.cpp)
  foreach(f ${files})
    check_file(${f} program)
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()
file(GLOB_RECURSE files ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
foreach(f ${files})
  check_file(${f} platform)
  math(EXPR checked "${checked} + 1")
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "include_rule: no source files under ${ROOT}")
endif()
if(breaches)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "include_rule: the one rule is broken:\n  ${text}")
endif()
message(STATUS "include_rule: ${checked} files keep the one rule")
