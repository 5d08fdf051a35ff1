# The kit for packagers: `cmake --install` puts zevpack, the installer stub it builds on, its
# manual page and the README under the prefix (default /usr/local); `cpack` in the build
# directory makes the Debian package zev-kit_<version>_<arch>.deb of the same files.
#
#   bin/zevpack                          stripped by `cpack` and `cmake --install --strip`
#   lib/zev/zev210-stub                  zevpack looks for it as ../lib/zev/ from its own
#                                        directory; never stripped
#   share/man/man1/zevpack.1.gz
#   share/doc/zev-kit/README             with the pages it links to under docs/
#   share/doc/zev-kit/copyright          the licence
#   share/doc/zev-kit/changelog.gz
#   share/lintian/overrides/zev-kit      the tags of the stub that are so on purpose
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

# The kit's version is zevpack's own, so `zevpack --version` and the package agree.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/zevpack/version.h version_line REGEX "KitVersion = ")
string(REGEX MATCH "\"([0-9.]+)\"" ignored "${version_line}")
set(ZEV_KIT_VERSION "${CMAKE_MATCH_1}")
# The project's maintainers as they sign its commits; a distributor sets their own.
set(ZEV_PACKAGE_MAINTAINER
    "Seed d3588493 maintainers <maintainers@users.noreply.c-seed-d3588493.example>"
    CACHE STRING "Maintainer of the zev-kit Debian package: \"Name <address>\"")

# The documents Debian wants compressed, compressed as it wants them (no name, no time).
set(kit_dir ${CMAKE_BINARY_DIR}/kit)
file(MAKE_DIRECTORY ${kit_dir})
configure_file(${CMAKE_SOURCE_DIR}/tools/zevpack/debian/changelog.in ${kit_dir}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/tools/zevpack/debian/copyright.in ${kit_dir}/copyright.head
               @ONLY)
file(READ ${kit_dir}/copyright.head copyright_head)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license_text)
file(CONFIGURE OUTPUT ${kit_dir}/copyright CONTENT "${copyright_head}${license_text}")
set(kit_gzipped "")
foreach(source IN ITEMS ${CMAKE_SOURCE_DIR}/tools/zevpack/zevpack.1 ${kit_dir}/changelog)
  get_filename_component(name "${source}" NAME)
  add_custom_command(OUTPUT ${kit_dir}/${name}.gz
                     COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${kit_dir}/${name}.gz
                     DEPENDS ${source}
                     VERBATIM)
  list(APPEND kit_gzipped ${kit_dir}/${name}.gz)
endforeach()
add_custom_target(zev_kit_docs ALL DEPENDS ${kit_gzipped})

install(TARGETS zevpack RUNTIME DESTINATION bin)
# Copied byte for byte: its length is the packet offset compiled into it, so it must never be
# stripped, which install(PROGRAMS) leaves alone even under `cmake --install --strip`.
install(PROGRAMS $<TARGET_FILE:zev210-stub> DESTINATION lib/zev)
install(FILES ${kit_dir}/zevpack.1.gz DESTINATION share/man/man1)
# The README with what it links to, so that every link of the installed copy leads somewhere.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/zev-kit RENAME README)
install(FILES ${CMAKE_SOURCE_DIR}/docs/dos-paths.md ${CMAKE_SOURCE_DIR}/docs/reliability.md
        DESTINATION share/doc/zev-kit/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screens DESTINATION share/doc/zev-kit/docs
        FILES_MATCHING PATTERN "*.svg")
install(FILES ${kit_dir}/copyright ${kit_dir}/changelog.gz DESTINATION share/doc/zev-kit)
install(FILES ${CMAKE_SOURCE_DIR}/tools/zevpack/debian/lintian-overrides
        DESTINATION share/lintian/overrides RENAME zev-kit)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zev-kit)
set(CPACK_PACKAGE_VERSION ${ZEV_KIT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ZEV installer maintainers")
set(CPACK_PACKAGE_CONTACT "${ZEV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "packer and stub for self-extracting ZEV 2.10 installers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zevpack appends a packet of up to 15 files to the ZEV 2.10 installer\n"
    "stub, giving a self-extracting installer that runs in a Linux terminal\n"
    "on an emulated 80 x 25 PC colour text screen; it also lists and checks\n"
    "the packet of an installer. The stub and zevpack need nothing but the\n"
    "C library.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Strips what install(TARGETS) puts in place, zevpack; the stub, installed as a program, stays
# byte for byte as built.
set(CPACK_STRIP_FILES ON)
set(CPACK_ZEV_PROGRAMS ${CMAKE_BINARY_DIR}/zevpack ${CMAKE_BINARY_DIR}/zev210-stub)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_FILE})
include(CPack)
