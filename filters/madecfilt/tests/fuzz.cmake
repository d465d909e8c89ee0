# The filter's Receive path under libFuzzer (fuzz preset); the corpus is
# replayed in every build that has tests.
tavisk_fuzz(NAME madecfilt_receive_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/receive_fuzz.cpp
  LIBS madecfilt_filter filters_test_harness
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus)
