# The installer in two passes. The packet behind the executable starts at MyExeSize, the
# executable's own length, which only a linked executable can tell:
#   1. zev_stage1 is linked with a placeholder KQ-size.h;
#   2. `zev_stage1 tarN` writes the real KQ-size.h with its own size;
#   3. zev210-stub is linked from the same sources with that header, and only the constant's
#      value differs, so it has the same size;
#   4. the stub's size is checked against the constant, the package files get their fixed
#      stamps, and zevpack appends the packet: build/ZEV210.EXE.
# Included by the top-level CMakeLists.txt; also run by the build as `cmake -P` for step 4.

# The packet order of the shipped directory.
set(ZEV_PACKET_FILES
  BDL.ZEV ZEV.CTL HAT.ZEV FOOT.ZEV README.ZEV TITLE.ZEV NEWS.ZEV CONVERT.EXE ZEV.EXE)

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED MEASURE)
  # Step 2. The size mode finds its own file by its full path, and DOS names are cut at 79
  # characters; a copy in a short folder has the same size wherever the build tree lies.
  string(RANDOM LENGTH 8 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
  set(short_dir "/tmp/zev-${tag}")
  file(MAKE_DIRECTORY "${short_dir}")
  file(COPY "${MEASURE}" DESTINATION "${short_dir}")
  get_filename_component(name "${MEASURE}" NAME)
  execute_process(COMMAND "${short_dir}/${name}" tarN WORKING_DIRECTORY "${OUT_DIR}"
                  RESULT_VARIABLE status)
  file(REMOVE_RECURSE "${short_dir}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the size mode of ${name} failed")
  endif()
  return()
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  # Step 4. Expects STUB, SIZE_HEADER, PACKAGE_DIR, STAGE_DIR, ZEVPACK and OUTPUT.
  # Compared in hex: a text read drops the carriage return.
  file(READ "${SIZE_HEADER}" declaration)
  file(READ "${SIZE_HEADER}" declaration_hex HEX)
  string(REGEX MATCH "MyExeSize = ([0-9]+);" found "${declaration}")
  set(offset "${CMAKE_MATCH_1}")
  string(HEX "const std::uint32_t MyExeSize = ${offset};\r\n" expected_hex)
  if(NOT found OR NOT declaration_hex STREQUAL expected_hex)
    message(FATAL_ERROR "${SIZE_HEADER} is not the one-line declaration of MyExeSize")
  endif()
  file(SIZE "${STUB}" stub_size)
  if(offset EQUAL 0)
    message(FATAL_ERROR "the size mode found no size for its own file")
  endif()
  if(NOT stub_size EQUAL offset)
    message(FATAL_ERROR "${STUB} has ${stub_size} bytes, but the packet offset compiled into "
                        "it is ${offset}: the two links differ in more than the constant")
  endif()

  # The stamps are applied to copies, so the sources keep their own times and an edit to a
  # package file is still seen by the next build.
  file(REMOVE_RECURSE "${STAGE_DIR}")
  file(MAKE_DIRECTORY "${STAGE_DIR}")
  set(staged "")
  foreach(name IN LISTS ZEV_PACKET_FILES)
    file(COPY "${PACKAGE_DIR}/${name}" DESTINATION "${STAGE_DIR}")
    list(APPEND staged "${STAGE_DIR}/${name}")
  endforeach()
  file(COPY "${PACKAGE_DIR}/STAMPS" "${PACKAGE_DIR}/apply-stamps" DESTINATION "${STAGE_DIR}")
  execute_process(COMMAND sh "${STAGE_DIR}/apply-stamps" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apply-stamps failed")
  endif()
  execute_process(COMMAND "${ZEVPACK}" build --offset ${offset} --stub "${STUB}" "${OUTPUT}"
                          ${staged}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zevpack build failed")
  endif()
  return()
endif()

# The installer must run on machines that have none of the build's libraries, as a
# self-extracting file does: libstdc++, libgcc and ncursesw with its terminfo reader are linked
# in, and only the C library stays shared (libc, libm and the loader). --as-needed keeps the
# shared ncursesw that zev_core names off the list once the archives have served every symbol.
# Sanitizer and fuzz builds keep the shared libraries their runtimes are built against.
find_library(ZEV_NCURSESW_ARCHIVE NAMES libncursesw.a)
find_library(ZEV_TINFO_ARCHIVE NAMES libtinfo.a)
function(zev_link_portable target)
  if(ZEV_SANITIZE OR ZEV_FUZZ)
    return()
  endif()
  if(NOT ZEV_NCURSESW_ARCHIVE OR NOT ZEV_TINFO_ARCHIVE)
    message(FATAL_ERROR
            "the installer links libncursesw.a and libtinfo.a (Debian: libncurses-dev)")
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
  target_link_libraries(${target} ${ZEV_NCURSESW_ARCHIVE} ${ZEV_TINFO_ARCHIVE})
endfunction()

set(ZEV_INSTALLER_SOURCES ${CMAKE_SOURCE_DIR}/installer/main.cc
                          ${CMAKE_SOURCE_DIR}/installer/my_exe_size.cc)
# Two directories of names of one length: their paths are recorded in the debug information,
# and must not make the two links differ in size.
set(ZEV_PASS1_DIR ${CMAKE_BINARY_DIR}/kq-pass1)
set(ZEV_PASS2_DIR ${CMAKE_BINARY_DIR}/kq-pass2)
file(MAKE_DIRECTORY ${ZEV_PASS1_DIR} ${ZEV_PASS2_DIR})

# A nonzero placeholder, so the constant lands in the same section as the real one.
file(CONFIGURE OUTPUT ${ZEV_PASS1_DIR}/KQ-size.h
     CONTENT "const std::uint32_t MyExeSize = 4294967295;\n")

add_executable(zev_stage1 ${ZEV_INSTALLER_SOURCES})
target_include_directories(zev_stage1 PRIVATE ${ZEV_PASS1_DIR})
target_link_libraries(zev_stage1 zev_core)
zev_link_portable(zev_stage1)
set_target_properties(zev_stage1 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEV_PASS1_DIR})

add_custom_command(
  OUTPUT ${ZEV_PASS2_DIR}/KQ-size.h
  COMMAND ${CMAKE_COMMAND} -DMEASURE=$<TARGET_FILE:zev_stage1> -DOUT_DIR=${ZEV_PASS2_DIR}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS zev_stage1 ${CMAKE_CURRENT_LIST_FILE}
  WORKING_DIRECTORY ${ZEV_PASS2_DIR}
  COMMENT "Measuring the installer for its packet offset"
  VERBATIM)

add_executable(zev210-stub ${ZEV_INSTALLER_SOURCES} ${ZEV_PASS2_DIR}/KQ-size.h)
target_include_directories(zev210-stub PRIVATE ${ZEV_PASS2_DIR})
target_link_libraries(zev210-stub zev_core)
zev_link_portable(zev210-stub)

set(ZEV_PACKAGE_DEPENDS ${CMAKE_SOURCE_DIR}/package/STAMPS ${CMAKE_SOURCE_DIR}/package/apply-stamps)
foreach(name IN LISTS ZEV_PACKET_FILES)
  list(APPEND ZEV_PACKAGE_DEPENDS ${CMAKE_SOURCE_DIR}/package/${name})
endforeach()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/ZEV210.EXE
  COMMAND ${CMAKE_COMMAND}
          -DSTUB=$<TARGET_FILE:zev210-stub>
          -DSIZE_HEADER=${ZEV_PASS2_DIR}/KQ-size.h
          -DPACKAGE_DIR=${CMAKE_SOURCE_DIR}/package
          -DSTAGE_DIR=${CMAKE_BINARY_DIR}/package-stamped
          -DZEVPACK=$<TARGET_FILE:zevpack>
          -DOUTPUT=${CMAKE_BINARY_DIR}/ZEV210.EXE
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS zev210-stub zevpack ${ZEV_PASS2_DIR}/KQ-size.h ${ZEV_PACKAGE_DEPENDS}
          ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Packing build/ZEV210.EXE"
  VERBATIM)
add_custom_target(zev210 ALL DEPENDS ${CMAKE_BINARY_DIR}/ZEV210.EXE)
