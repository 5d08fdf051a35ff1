# The kit for packagers: `cmake --install` puts zevpack, the installer stub it builds on, its
# manual page and the README under the prefix (default /usr/local); `cpack` in the build
# directory makes the Debian package zev-kit_<version>_<arch>.deb of the same files.
#
#   bin/zevpack
#   lib/zev/zev210-stub         zevpack looks for it as ../lib/zev/ from its own directory
#   share/man/man1/zevpack.1
#   share/doc/zev-kit/README
#
# Included by the top-level CMakeLists.txt; cpack also reads it back (CPACK_PROJECT_CONFIG_FILE)
# to work out the package's C library version from the programs it packs.

if(CPACK_ZEV_PROGRAMS)
  # In cpack: the newest GLIBC_ symbol version the programs ask for is the libc6 they need.
  set(newest "")
  foreach(program IN LISTS CPACK_ZEV_PROGRAMS)
    execute_process(COMMAND objdump -T "${program}" OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot read the dynamic symbols of ${program}; build it first")
    endif()
    string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
    foreach(version IN LISTS versions)
      string(SUBSTRING "${version}" 6 -1 number)
      if(newest STREQUAL "" OR number VERSION_GREATER newest)
        set(newest "${number}")
      endif()
    endforeach()
  endforeach()
  if(newest STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
  endif()
  return()
endif()

install(TARGETS zevpack RUNTIME DESTINATION bin)
# Copied byte for byte: its length is the packet offset compiled into it, so it must never be
# stripped, which install(PROGRAMS) leaves alone even under `cmake --install --strip`.
install(PROGRAMS $<TARGET_FILE:zev210-stub> DESTINATION lib/zev)
install(FILES ${CMAKE_SOURCE_DIR}/tools/zevpack/zevpack.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/zev-kit RENAME README)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zev-kit)
set(CPACK_PACKAGE_VERSION 2.10)
set(CPACK_PACKAGE_VENDOR "ZEV installer team")
set(CPACK_PACKAGE_CONTACT "ZEV installer team <zev-kit@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packer and stub for self-extracting ZEV 2.10 installers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zevpack appends a packet of up to 15 files to the ZEV 2.10 installer stub, giving a\n"
    "self-extracting installer that runs in a Linux terminal on an emulated 80 x 25 PC\n"
    "colour text screen; it also lists and checks the packet of an installer. The stub\n"
    "and zevpack need nothing but the C library.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # the stub's size is its packet offset
set(CPACK_ZEV_PROGRAMS ${CMAKE_BINARY_DIR}/zevpack ${CMAKE_BINARY_DIR}/zev210-stub)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_FILE})
include(CPack)
