# The kit for packagers: `cmake --install` puts zevpack, the installer stub it builds on, its
# manual page and the README under the prefix (default /usr/local); `cpack` in the build
# directory makes the Debian package zev-kit_<version>_<arch>.deb of the same files.
#
#   bin/zevpack                          stripped by `cpack` and `cmake --install --strip`
#   lib/zev/zev210-stub                  zevpack looks for it as ../lib/zev/ from its own
#                                        directory; never stripped
#   share/man/man1/zevpack.1.gz
#   share/doc/zev-kit/README             with the pages it links to under docs/
#   share/doc/zev-kit/copyright          the licences of the kit and of what the stub links in
#   share/doc/zev-kit/changelog.gz
#   share/lintian/overrides/zev-kit      the tags of the stub that are so on purpose
#
# Included by the top-level CMakeLists.txt; cpack also reads it back (CPACK_PROJECT_CONFIG_FILE)
# to work out the package's C library version from the programs it packs.

if(CPACK_ZEV_PROGRAMS AND CPACK_GENERATOR STREQUAL "TGZ")
  # In cpack, the source package: the tree as it is, at its top and not under /usr, with the
  # time of the last commit on every file (a tree unpacked from it has no history to ask).
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND git -C "${CPACK_ZEV_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
  endif()
  return()
endif()

if(CPACK_ZEV_PROGRAMS)
  # In cpack: the time the package's files carry is SOURCE_DATE_EPOCH, by default the time of
  # the last commit (in a tree without its history, that of this file), so that two builds of
  # one commit give the same bytes.
  if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND git -C "${CPACK_ZEV_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      file(TIMESTAMP "${CPACK_ZEV_SOURCE_DIR}/cmake/packaging.cmake" epoch "%s" UTC)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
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
# Debian's machine-readable form: the project's licence as its Expat paragraph, below the
# components the stub has linked in.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE ZEV_EXPAT_TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" ZEV_EXPAT_TEXT "${ZEV_EXPAT_TEXT}")
string(STRIP "${ZEV_EXPAT_TEXT}" ZEV_EXPAT_TEXT)
string(REPLACE "\n\n" "\n.\n" ZEV_EXPAT_TEXT "${ZEV_EXPAT_TEXT}")
string(REPLACE "\n" "\n " ZEV_EXPAT_TEXT " ${ZEV_EXPAT_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/tools/zevpack/debian/copyright.in ${kit_dir}/copyright @ONLY)
# Made when the build is configured, so `cmake --install` and `cpack` find them after a build
# of the installer alone (scripts/demo); an edit to either source configures again.
foreach(source IN ITEMS ${CMAKE_SOURCE_DIR}/tools/zevpack/zevpack.1 ${kit_dir}/changelog)
  get_filename_component(name "${source}" NAME)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE ${kit_dir}/${name}.gz
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${source} for the kit")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/tools/zevpack/zevpack.1)

install(TARGETS zevpack RUNTIME DESTINATION bin)
# Copied byte for byte: its length is the packet offset compiled into it, so it must never be
# stripped, which install(PROGRAMS) leaves alone even under `cmake --install --strip`.
install(PROGRAMS $<TARGET_FILE:zev210-stub> DESTINATION lib/zev)
install(FILES ${kit_dir}/zevpack.1.gz DESTINATION share/man/man1)
# The README with what it links to, so that every link of the installed copy leads somewhere.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/zev-kit RENAME README)
# Every page, since the pages link to each other.
file(GLOB kit_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${kit_pages} DESTINATION share/doc/zev-kit/docs)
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
    "on an emulated 80 x 25 PC colour text screen; it also lists, checks and\n"
    "extracts the packet of an installer. The stub and zevpack need nothing\n"
    "but the C library.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Strips what install(TARGETS) puts in place, zevpack; the stub, installed as a program, stays
# byte for byte as built.
set(CPACK_STRIP_FILES ON)
set(CPACK_ZEV_PROGRAMS ${CMAKE_BINARY_DIR}/zevpack ${CMAKE_BINARY_DIR}/zev210-stub)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_FILE})
set(CPACK_ZEV_SOURCE_DIR ${CMAKE_SOURCE_DIR})

# The source package (`cpack --config build/CPackSourceConfig.cmake` makes
# build/zev-kit-<version>.tar.gz): the sources alone, not
# the history and not the build trees (build, build-clang, ...) that lie in the tree.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})  # both packages land in the build tree
set(CPACK_SOURCE_PACKAGE_FILE_NAME zev-kit-${ZEV_KIT_VERSION})
# Patterns on full paths; the tree's own path is taken literally.
string(REGEX REPLACE "([.+*?()^$|])" "[\\1]" source_pattern "${CMAKE_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_pattern}/[.]git(/|$)" "^${source_pattern}/build[^/]*(/|$)"
    "^${source_pattern}/[.]cache/" "~$" "[.]swp$" "/[.]#" "/#")
include(CPack)
