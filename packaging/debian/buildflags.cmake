# Debian's flags for building packages, from dpkg-buildflags with every hardening feature
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all): stack protector, fortified functions, format
# checks, read-only relocations bound at start (relro, now), position-independent code.
# Included by the top-level CMakeLists.txt when MORVANE_DEBIAN_BUILDFLAGS is on, before any
# target, so that every target is built with them.
function(morvane_dpkg_buildflag name out)
  execute_process(COMMAND env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

morvane_dpkg_buildflag(CPPFLAGS cppflags)
morvane_dpkg_buildflag(CFLAGS cflags)
morvane_dpkg_buildflag(CXXFLAGS cxxflags)
morvane_dpkg_buildflag(LDFLAGS ldflags)
set(CMAKE_C_FLAGS "${cppflags} ${cflags} ${CMAKE_C_FLAGS}")
set(CMAKE_CXX_FLAGS "${cppflags} ${cxxflags} ${CMAKE_CXX_FLAGS}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${ldflags} ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()
