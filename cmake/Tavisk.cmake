# Helpers shared by every module's CMakeLists.

include(${CMAKE_CURRENT_LIST_DIR}/TaviskExports.cmake)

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

# tavisk_test(NAME name SOURCES ... [LIBS ...] [LABELS unit|process|peer] [TIMEOUT s])
# One GoogleTest program; every case becomes its own CTest test with the labels.
function(tavisk_test)
  if(NOT TAVISK_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    TAVISK_BIN_DIR="${TAVISK_BIN_DIR}"
    TAVISK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TAVISK_TEST_DIR="${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# tavisk_fuzz(NAME name SOURCES ... [LIBS ...] [CORPUS dir])
# A libFuzzer target when TAVISK_FUZZ is on (clang). Always also builds a
# replay program that runs every file of the corpus once under CTest, so the
# corpus guards against regressions in the ordinary build.
function(tavisk_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(TAVISK_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
  if(TAVISK_TESTS AND F_CORPUS)
    add_executable(${F_NAME}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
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
