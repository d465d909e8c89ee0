# The version resource reader under libFuzzer (fuzz preset); the corpus is
# replayed in every build that has tests.
tavisk_fuzz(NAME kernel_version_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/version_fuzz.cpp
            LIBS tavisk_kernel CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus/version)
if(TARGET kernel_version_fuzz_replay)
  set_target_properties(kernel_version_fuzz_replay PROPERTIES BUILD_RPATH ${TAVISK_BIN_DIR})
endif()
