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
# build puts things, and without debug information in the release build,
# which costs a fifth of a test file's compile and which a test's own
# failure messages do not need (the libraries under test keep theirs).
function(_tavisk_test_compile_settings target)
  target_compile_definitions(${target} PRIVATE
    TAVISK_BIN_DIR="${TAVISK_BIN_DIR}"
    TAVISK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVISK_TEST_DIR="${CMAKE_BINARY_DIR}/tests")
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-g0>)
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
