# Runs at install time (after the variables set just before it): writes the
# menu launcher and the desktop entry for the prefix being installed into.

function(kalorvik_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

kalorvik_full_path(bin_dir "${kalorvik_bindir}")
# The launcher's shell word for the program: single-quoted, so no character
# of the path is special.
string(REPLACE "'" "'\\''" KALORVIK_PROGRAM "${bin_dir}/kalorvik")
set(KALORVIK_PROGRAM "'${KALORVIK_PROGRAM}'")
kalorvik_full_path(launcher_dir "${kalorvik_launcher_dir}")
kalorvik_full_path(data_dir "${kalorvik_datadir}")
set(KALORVIK_LAUNCHER "${launcher_dir}/kalorvik-launch")

# The Exec key of a desktop entry: a path with nothing special in it goes in
# as it is; otherwise quoted, with the characters special inside quotes
# escaped, then backslashes doubled for the key's string syntax. % is the
# field-code escape either way.
set(exec "${KALORVIK_LAUNCHER}")
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REGEX REPLACE "([\"`$])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(KALORVIK_DESKTOP_EXEC "${exec}")

# One folder per destination, so that two installs at once do not share files.
string(MD5 destination_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(gen "${kalorvik_gen_root}/${destination_key}")
configure_file("${kalorvik_src}/kalorvik-launch.in" "${gen}/kalorvik-launch" @ONLY)
configure_file("${kalorvik_src}/kalorvik.desktop.in" "${gen}/kalorvik.desktop" @ONLY)

file(INSTALL DESTINATION "${launcher_dir}" TYPE PROGRAM FILES "${gen}/kalorvik-launch")
file(INSTALL DESTINATION "${data_dir}/applications" TYPE FILE FILES "${gen}/kalorvik.desktop")
file(REMOVE_RECURSE "${gen}")
