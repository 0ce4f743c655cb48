# The wayland driver: its sources, and the protocols' headers and interface
# code made by wayland-scanner at build time. Only libwayland-client's
# headers are used; the library itself is opened when the driver is chosen.
pkg_check_modules(WAYLAND_CLIENT REQUIRED wayland-client)
# libdecor's header for its types; the library is opened only when needed.
pkg_check_modules(LIBDECOR REQUIRED libdecor-0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER_PATH wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_CORE_PROTOCOL_DIR wayland-scanner pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER_PATH)
  message(FATAL_ERROR "the wayland driver needs wayland-protocols and wayland-scanner (libwayland-dev)")
endif()
if(NOT EXISTS "${WAYLAND_CORE_PROTOCOL_DIR}/wayland.xml")
  set(WAYLAND_CORE_PROTOCOL_DIR /usr/share/wayland)
endif()

set(kalorvik_wayland_dir ${CMAKE_CURRENT_SOURCE_DIR}/drivers/wayland)
set(kalorvik_wayland_gen ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${kalorvik_wayland_gen})

# name=xml: the core protocol needs only its code (the header comes with
# libwayland-dev); the others both.
set(kalorvik_wayland_protocols
  wayland=${WAYLAND_CORE_PROTOCOL_DIR}/wayland.xml
  xdg-shell=${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  xdg-decoration-unstable-v1=${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  wlr-layer-shell-unstable-v1=${kalorvik_wayland_dir}/protocols/wlr-layer-shell-unstable-v1.xml)
set(kalorvik_wayland_generated)
foreach(entry ${kalorvik_wayland_protocols})
  string(REPLACE "=" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 xml)
  add_custom_command(
    OUTPUT ${kalorvik_wayland_gen}/${name}-protocol.c
    COMMAND ${WAYLAND_SCANNER_PATH} private-code ${xml} ${kalorvik_wayland_gen}/${name}-protocol.c
    DEPENDS ${xml} VERBATIM)
  list(APPEND kalorvik_wayland_generated ${kalorvik_wayland_gen}/${name}-protocol.c)
  if(NOT name STREQUAL "wayland")
    # A request's argument called "namespace" is renamed: the headers are
    # read as C++.
    add_custom_command(
      OUTPUT ${kalorvik_wayland_gen}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER_PATH} client-header ${xml} ${kalorvik_wayland_gen}/${name}-client-protocol.h
      COMMAND sed -i "s/\\bnamespace\\b/name_space/g" ${kalorvik_wayland_gen}/${name}-client-protocol.h
      DEPENDS ${xml} VERBATIM)
    list(APPEND kalorvik_wayland_generated ${kalorvik_wayland_gen}/${name}-client-protocol.h)
  endif()
endforeach()

target_sources(kalorvik_pm PRIVATE
  ${kalorvik_wayland_dir}/wayland_choice.cpp
  ${kalorvik_wayland_dir}/wayland_connection.cpp
  ${kalorvik_wayland_dir}/wayland_decor.cpp
  ${kalorvik_wayland_dir}/wayland_events.cpp
  ${kalorvik_wayland_dir}/wayland_layer_surface.cpp
  ${kalorvik_wayland_dir}/wayland_message_box.cpp
  ${kalorvik_wayland_dir}/wayland_present.cpp
  ${kalorvik_wayland_dir}/wayland_symbols.cpp
  ${kalorvik_wayland_dir}/wayland_toplevel.cpp
  ${kalorvik_wayland_dir}/wayland_window.cpp
  ${kalorvik_wayland_generated})
target_include_directories(kalorvik_pm PRIVATE
  ${kalorvik_wayland_dir} ${kalorvik_wayland_gen} ${CMAKE_CURRENT_SOURCE_DIR}/drivers ${WAYLAND_CLIENT_INCLUDE_DIRS}
  ${LIBDECOR_INCLUDE_DIRS})
