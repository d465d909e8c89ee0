# The parser of the formats a drag brings from another process under
# libFuzzer (fuzz preset), built from its source (its functions stay inside
# the library); the corpus is replayed in every build that has tests.
tavisk_fuzz(NAME shell_formats_fuzz
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/formats_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/shell/data_object.cpp
            LIBS tavisk_kernel tavisk_com
            CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus/formats)
if(TARGET shell_formats_fuzz_replay)
  set_target_properties(shell_formats_fuzz_replay PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
endif()
