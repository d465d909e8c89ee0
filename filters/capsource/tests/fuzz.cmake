# The capsule's pack scanner under libFuzzer (fuzz preset); the corpus is
# replayed in every build that has tests.
tavisk_fuzz(NAME capsource_pack_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pack_scan_fuzz.cpp
  LIBS capsource_filter
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus)
