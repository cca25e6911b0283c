# Run by CPack once it has built the packages (CPACK_POST_BUILD_SCRIPTS): what CPack 3.25
# cannot write into a Debian package.
#  - Multi-Arch: the field, for the packages CPACK_MORVANE_MULTI_ARCH names
#    ("libmorvane1=same;...").
#  - ldconfig: a package with a triggers file (activate-noawait ldconfig) needs no
#    maintainer scripts, but CPack adds a postinst and a postrm that call ldconfig to every
#    package with a shared library; they are taken out again.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(file_name "${deb}" NAME)
  string(REGEX REPLACE "_.*" "" package "${file_name}")
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  if(EXISTS "${tree}/DEBIAN/triggers")
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  endif()

  foreach(entry IN LISTS CPACK_MORVANE_MULTI_ARCH)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 multi_arch_package)
    list(GET entry 1 multi_arch)
    if(multi_arch_package STREQUAL package)
      file(READ "${tree}/DEBIAN/control" control)
      string(REGEX REPLACE "Architecture: ([^\n]*)\n" "Architecture: \\1\nMulti-Arch: ${multi_arch}\n" control "${control}")
      file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()
  endforeach()

  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
