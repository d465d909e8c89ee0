# Helpers shared by every module's CMakeLists.

include(${CMAKE_CURRENT_LIST_DIR}/TaviskExports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TaviskResources.cmake)

# Adds a module folder when it exists and TAVISK_ONLY does not leave it out.
# A folder named in TAVISK_ONLY also brings in everything under platform/ and
# common/, which every other module may link.
function(tavisk_module dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    return()
  endif()
  if(TAVISK_ONLY AND NOT dir STREQUAL "platform" AND NOT dir STREQUAL "common")
    set(wanted OFF)
    foreach(only IN LISTS TAVISK_ONLY_EXPANDED)
      if(only STREQUAL dir OR only MATCHES "^${dir}/")
        set(wanted ON)
      endif()
    endforeach()
    if(NOT wanted)
      return()
    endif()
  endif()
  add_subdirectory(${dir})
endfunction()

# How every test program and its shared objects are compiled: told where the
# build puts things; in the release build without debug information (a fifth
# of a test file's compile, which a test's own failure messages do not need);
# and in both optimised builds at -Og (the code under test is in the
# libraries, built as shipped; a test's own code compiles a fifth faster
# without -O2, and at -O2 gcc 12 reports false -Warray-bounds and
# -Wstringop-overflow warnings from the string code it inlines into tests).
set(TAVISK_TEST_OPTIONS $<$<CONFIG:Release>:-g0> $<$<CONFIG:Release,RelWithDebInfo>:-Og>)
function(_tavisk_test_compile_settings target)
  target_compile_definitions(${target} PRIVATE
    TAVISK_BIN_DIR="${TAVISK_BIN_DIR}"
    TAVISK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVISK_TEST_DIR="${CMAKE_BINARY_DIR}/tests")
  target_compile_options(${target} PRIVATE ${TAVISK_TEST_OPTIONS})
  _tavisk_test_pch(${target})
endfunction()

# The test framework's header is over half the compile time of a small test
# file, so it is precompiled once (tavisk_test_pch) and every test target
# reuses it. A precompiled header only serves compiles with the same
# position-independence setting, so test code is all compiled -fPIC, which
# a position-independent executable links as well as -fPIE code.
# ccache caches these compiles only when told that the header's macros and
# time stamps are accounted for.
function(_tavisk_test_pch target)
  if(NOT TARGET tavisk_test_pch)
    add_library(tavisk_test_pch OBJECT ${CMAKE_SOURCE_DIR}/tools/testing/test_pch.cpp)
    target_link_libraries(tavisk_test_pch PRIVATE GTest::gtest)
    target_compile_options(tavisk_test_pch PRIVATE ${TAVISK_TEST_OPTIONS})
    target_precompile_headers(tavisk_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tools/testing/test_pch.h)
    _tavisk_test_launcher(tavisk_test_pch)
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC)
  target_precompile_headers(${target} REUSE_FROM tavisk_test_pch)
  _tavisk_test_launcher(${target})
endfunction()

function(_tavisk_test_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()

# The files of a test program compile together, up to eight as one unit:
# the framework's templates and the suite's headers are then compiled once a
# batch rather than once a file. So the files of one program give their
# file-local helpers, fixtures and constants names of their own. The programs
# listed here still share such names between files and compile file by file.
set(TAVISK_TEST_FILE_BY_FILE
  comctl_bars_tests gdi_tests comctl_property_sheet_tests user_process_tests
  comctl_list_view_tests com_tests user_unit_tests shell_process_tests
  shell_unit_tests mpegsplit_tests tvcard_tests kernel_tests dshowrender_tests
  mfc_process_tests mfc_unit_tests vaultdb_copy_process_tests
  vaultdb_extmedia_tests vaultdb_capsule_tests vaultdb_extmedia_process_tests
  vaultdb_table_tests vaultdb_refresh_tests vaultdb_restore_tests
  tvserver_app_process_tests tvserver_main_window_tests tvserver_display_tests
  tvserver_test_support tvserver_client_process_tests tvserver_catalogue_tests
  mvenc_test_harness tvserver_protocol_process_tests madecfilt_peer_test
  madecfilt_filter_test capsource_test capsource_database_test areatables_tests
  tunerprefs_dialog_tests tunerprefs_display_tests areasetup_wizard_tests
  areasetup_model_tests capgraph_display_tests capgraph_milestone_tests
  capgraph_tv_graph_tests schedmgr_log_tests schedmgr_ui_golden_tests
  schedmgr_app_tests schedwiz_golden_tests mvdecode_encoder_roundtrip_test
  tvdeck_process_tests mvdecode_unit_tests mvdecfilt_graph_tests mvdecfilt_tests
  dbaccess_process_tests shelfview_lib_tests shelfview_recorded_tests
  shelfview_index_tests netsrcfilt_unit_tests netsrcfilt_bad_server_tests
  roamview_graph_tests roamview_playback_tests setup_tests irremote_tests)

function(_tavisk_test_unity target)
  if(target IN_LIST TAVISK_TEST_FILE_BY_FILE)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Inside a unit a test file counts as an included file, and gcc then warns
  # about its fixtures in the anonymous namespace as it would in a header.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# tavisk_test_objects(NAME name SOURCES ... [LIBS ...] [INCLUDES dir...]
#                     [DEFINITIONS def...])
# Fixtures and helpers that several test programs share, compiled once; a
# test program takes them with OBJECTS name.
function(tavisk_test_objects)
  if(NOT TAVISK_TESTS)
    return()
  endif()
  cmake_parse_arguments(O "" "NAME" "SOURCES;LIBS;INCLUDES;DEFINITIONS" ${ARGN})
  add_library(${O_NAME} OBJECT ${O_SOURCES})
  _tavisk_test_unity(${O_NAME})
  target_link_libraries(${O_NAME} PRIVATE ${O_LIBS} GTest::gtest)
  target_include_directories(${O_NAME} PRIVATE ${O_INCLUDES})
  target_compile_definitions(${O_NAME} PRIVATE ${O_DEFINITIONS})
  _tavisk_test_compile_settings(${O_NAME})
endfunction()

# tavisk_test(NAME name SOURCES ... [OBJECTS name...] [LIBS ...]
#             [LABELS label...] [TIMEOUT s] [PROCESS_CASES filter]
#             [SERIAL_CASES filter])
# One GoogleTest program; every case becomes its own CTest test with all the
# labels (unit when none is given) and the time-out (120 s by default).
# PROCESS_CASES is a GoogleTest filter ("Suite.*:Other.Case") naming the cases
# of a program that start other processes or wait in real time: those are
# labelled process instead of unit, so "ctest -L unit" stays quick.
# SERIAL_CASES names cases that measure something against real time (every
# picture shown at its time): they are labelled process too and run alone,
# so other tests cannot take the processor they measure with.
function(tavisk_test)
  if(NOT TAVISK_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT;PROCESS_CASES;SERIAL_CASES" "SOURCES;OBJECTS;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  _tavisk_test_unity(${T_NAME})
  foreach(objects IN LISTS T_OBJECTS)
    target_sources(${T_NAME} PRIVATE $<TARGET_OBJECTS:${objects}>)
  endforeach()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  _tavisk_test_compile_settings(${T_NAME})
  if(NOT T_PROCESS_CASES AND NOT T_SERIAL_CASES)
    _tavisk_discover(${T_NAME} "" "${T_LABELS}" ${T_TIMEOUT})
    return()
  endif()
  set(unit_labels ${T_LABELS})
  list(REMOVE_ITEM unit_labels process)
  if(NOT unit_labels)
    set(unit_labels unit)
  endif()
  set(process_labels ${T_LABELS})
  list(REMOVE_ITEM process_labels unit)
  list(APPEND process_labels process)
  list(REMOVE_DUPLICATES process_labels)
  # The filters: the unit cases leave out both lists, the process cases the
  # serial ones.
  set(left_out ${T_PROCESS_CASES})
  set(process_filter ${T_PROCESS_CASES})
  if(T_SERIAL_CASES)
    if(left_out)
      string(APPEND left_out ":")
    endif()
    string(APPEND left_out ${T_SERIAL_CASES})
    if(process_filter)
      string(APPEND process_filter "-${T_SERIAL_CASES}")
    endif()
    _tavisk_discover(${T_NAME} "${T_SERIAL_CASES}" "${process_labels}" ${T_TIMEOUT} RUN_SERIAL)
  endif()
  _tavisk_discover(${T_NAME} "-${left_out}" "${unit_labels}" ${T_TIMEOUT})
  if(process_filter)
    _tavisk_discover(${T_NAME} "${process_filter}" "${process_labels}" ${T_TIMEOUT})
  endif()
endfunction()

# The cases of one test program matching a GoogleTest filter, as CTest tests
# with the labels and the time-out. Labels are a list, and a list does not
# survive the way gtest_discover_tests hands its PROPERTIES on (every label
# after the first would turn into a property name, taking the time-out with
# it). So the properties are set by a small script of our own that CTest
# reads after the discovered list.
function(_tavisk_discover target filter labels timeout)
  set(serial)
  if(ARGN STREQUAL "RUN_SERIAL")
    set(serial " RUN_SERIAL TRUE")
  endif()
  get_property(count TARGET ${target} PROPERTY TAVISK_DISCOVER_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY TAVISK_DISCOVER_COUNT ${count})
  set(list_var ${target}_TESTS_${count})
  set(extra)
  if(filter)
    set(extra TEST_FILTER "${filter}")
  endif()
  gtest_discover_tests(${target} ${extra} TEST_LIST ${list_var} DISCOVERY_TIMEOUT 60)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties_${count}.cmake")
  # Only the display tests show windows, on a server of their own: every
  # other test stays headless whatever DISPLAY the person running it has.
  # The display tests take their turns: each starts an X server and real
  # programs, and several at once starve each other of the processor.
  set(headless "")
  if(NOT "display" IN_LIST labels)
    set(headless " ENVIRONMENT TAVISK_DISPLAY=none")
  else()
    set(headless " RESOURCE_LOCK x11_display")
  endif()
  file(WRITE "${script}"
    "foreach(test IN LISTS ${list_var})\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" TIMEOUT ${timeout}${headless}${serial})
"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# tavisk_fuzz(NAME name SOURCES ... [LIBS ...] [CORPUS dir])
# A libFuzzer target when TAVISK_FUZZ is on (clang), one of fuzz_targets,
# the fuzz preset's build, which builds them and what they link and nothing
# else. Always also builds a replay program that runs every file of the
# corpus once under CTest, so the corpus guards against regressions in the
# ordinary build.
function(tavisk_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(TAVISK_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(NOT TARGET fuzz_targets)
      add_custom_target(fuzz_targets)
    endif()
    add_dependencies(fuzz_targets ${F_NAME})
    if(F_CORPUS)
      # A short run from the corpus (ctest --preset fuzz, label fuzz): what it
      # finds new goes to a folder of the build, never into the source tree,
      # and a crashing input lands beside it.
      set(run_dir ${CMAKE_BINARY_DIR}/fuzz/runs/${F_NAME})
      file(MAKE_DIRECTORY ${run_dir}/found)
      add_test(NAME ${F_NAME}.run
               COMMAND ${F_NAME} -max_total_time=${TAVISK_FUZZ_SECONDS} -timeout=30 -rss_limit_mb=2048
                       -print_final_stats=1 -artifact_prefix=${run_dir}/ ${run_dir}/found ${F_CORPUS}
               WORKING_DIRECTORY ${run_dir})
      math(EXPR limit "${TAVISK_FUZZ_SECONDS} * 4 + 120")
      set_tests_properties(${F_NAME}.run PROPERTIES LABELS fuzz TIMEOUT ${limit})
    endif()
  endif()
  if(TAVISK_TESTS AND F_CORPUS)
    if(NOT TARGET tavisk_fuzz_replay_main)
      add_library(tavisk_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
      target_compile_options(tavisk_fuzz_replay_main PRIVATE $<$<CONFIG:Release>:-g0>)
    endif()
    add_executable(${F_NAME}_replay ${F_SOURCES} $<TARGET_OBJECTS:tavisk_fuzz_replay_main>)
    target_link_libraries(${F_NAME}_replay PRIVATE ${F_LIBS})
    set_target_properties(${F_NAME}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME}_replay ${F_CORPUS})
    set_tests_properties(${F_NAME}.corpus PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()

# tavisk_library(NAME name [MODULE] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A deliverable shared library (or loadable module) named as the suite names
# it: "qualtab" builds bin/qualtab.so, which LoadLibrary("qualtab.dll") finds.
# Only symbols marked TAVISK_EXPORT (extern "C", default visibility) leave it.
function(tavisk_library)
  cmake_parse_arguments(L "MODULE" "NAME" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(L_MODULE)
    add_library(${L_NAME} MODULE ${L_SOURCES})
  else()
    add_library(${L_NAME} SHARED ${L_SOURCES})
  endif()
  set_target_properties(${L_NAME} PROPERTIES PREFIX "" SUFFIX ".so")
  target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${L_NAME} PRIVATE ${L_LIBS} PUBLIC ${L_PUBLIC_LIBS})
  tavisk_exports(${L_NAME}) # exactly its list, when it has one (TaviskExports.cmake)
endfunction()
